// The headless display through real pipes and files: key bytes to input events, bell bytes, the
// numbered frames of a changing screen, the screen files at the end of a run, the output check,
// and pauses and reads that a signal cuts short.
#include "platform/headless/headless_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/text_screen.h"
#include "tests/support/own_terminal.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

class Pipe {
 public:
  Pipe() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end_ = ends[0];
    write_end_ = ends[1];
  }
  ~Pipe() {
    closeWriteEnd();
    if (read_end_ >= 0) ::close(read_end_);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return read_end_; }
  int writeEnd() const { return write_end_; }
  void write(const std::string& bytes) const {
    ASSERT_EQ(::write(write_end_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void closeWriteEnd() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
  }
  // Everything written so far, without waiting for more.
  std::string drain() const {
    const int flags = ::fcntl(read_end_, F_GETFL);
    ::fcntl(read_end_, F_SETFL, flags | O_NONBLOCK);
    std::string bytes;
    char buffer[256];
    ssize_t count = 0;
    while ((count = ::read(read_end_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::fcntl(read_end_, F_SETFL, flags);
    return bytes;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

HeadlessDisplay::Options readingFrom(int input_fd) {
  HeadlessDisplay::Options options;
  options.input_fd = input_fd;
  return options;
}

std::string eventText(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::Key:
      return "key " + std::to_string(event.key.character) + "/" + std::to_string(event.key.scan);
    case InputKind::Interrupt: return "interrupt";
    case InputKind::None: return "none";
    case InputKind::Gone: return "gone";
  }
  return "?";
}

// Sends SIGUSR1 to the test's thread every few milliseconds until stopped, with a handler that
// does nothing and no SA_RESTART, so that whatever the thread waits in is interrupted, however
// the timing falls.
class SignalRepeater {
 public:
  SignalRepeater() : target_(::pthread_self()) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR1, &action, &previous_);
    sender_ = std::thread([this] {
      while (!stop_) {
        ::pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~SignalRepeater() {
    stop_ = true;
    sender_.join();
    ::sigaction(SIGUSR1, &previous_, nullptr);
  }
  SignalRepeater(const SignalRepeater&) = delete;
  SignalRepeater& operator=(const SignalRepeater&) = delete;

 private:
  pthread_t target_;
  struct sigaction previous_ {};
  std::atomic<bool> stop_ = false;
  std::thread sender_;
};

TEST(HeadlessInput, BytesBecomeEvents) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> events;  // up to the first "gone"
  };
  const Case cases[] = {
      {"characters with the scan codes of their keys", "aA1 x",
       {"key 97/30", "key 65/30", "key 49/2", "key 32/57", "key 120/45", "gone"}},
      {"Enter, Backspace and Escape", "\r\b\x1b", {"key 13/28", "key 8/14", "key 27/1", "gone"}},
      {"keys without a character code", "\0H\0;"s, {"key 0/72", "key 0/59", "gone"}},
      {"0x03 after 0x00 is a scan code", "\0\x03"s, {"key 0/3", "gone"}},
      {"0x03 alone is Ctrl-C, never a key", "a\x03" "b",
       {"key 97/30", "interrupt", "key 98/48", "gone"}},
      {"no input", "", {"gone"}},
      {"0x00 at the end of the input", "q\0"s, {"key 113/16", "gone"}},
  };
  for (const InputWait wait : {InputWait::Block, InputWait::Poll}) {
    for (const Case& test_case : cases) {
      SCOPED_TRACE(std::string(test_case.name) +
                   (wait == InputWait::Block ? " (block)" : " (poll)"));
      Pipe input;
      input.write(test_case.bytes);
      input.closeWriteEnd();
      HeadlessDisplay display(readingFrom(input.readEnd()));
      std::vector<std::string> events;
      while (events.size() < test_case.events.size() + 2) {
        events.push_back(eventText(display.nextInput(wait)));
        if (events.back() == "gone") break;
      }
      EXPECT_EQ(events, test_case.events);
      EXPECT_EQ(eventText(display.nextInput(wait)), "gone") << "the end of input stays the end";
    }
  }
}

// The process may hand its standard input on to another program, which must find every byte
// the display did not use.
TEST(HeadlessInput, ReadsNoFurtherThanTheKey) {
  Pipe input;
  input.write("\0Pab"s);
  HeadlessDisplay display(readingFrom(input.readEnd()));
  EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "key 0/80");
  EXPECT_EQ(eventText(display.nextInput(InputWait::Poll)), "key 97/30");
  EXPECT_EQ(input.drain(), "b");
}

// A signal that arrived before the wait began is served first, and the key stays where it was.
TEST(HeadlessInput, AWakeDescriptorReadyEndsTheWaitBeforeAnyByteIsRead) {
  Pipe input, wake;
  input.write("k");
  wake.write("!");
  HeadlessDisplay::Options options = readingFrom(input.readEnd());
  options.wake_fd = wake.readEnd();
  HeadlessDisplay display(options);
  EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "none");
  EXPECT_EQ(wake.drain(), "!");
  EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "key 107/37");
}

// Answering a poll with "nothing yet" would make a scripted run depend on how fast its input
// arrives, so a poll waits for the next byte as a blocking read does.
TEST(HeadlessInput, APollWaitsForTheNextByte) {
  Pipe input;
  HeadlessDisplay display(readingFrom(input.readEnd()));
  std::thread typist([&input] {
    std::this_thread::sleep_for(20ms);
    input.write("k");
  });
  const InputEvent event = display.nextInput(InputWait::Poll);
  typist.join();
  EXPECT_EQ(eventText(event), "key 107/37");
}

TEST(HeadlessInput, ASignalEndsTheWaitWithNoInput) {
  Pipe input;
  HeadlessDisplay display(readingFrom(input.readEnd()));
  {
    SignalRepeater signals;
    // A read that went on waiting through the signals gets this byte after a while, so the test
    // fails with it instead of hanging.
    std::atomic<bool> returned = false;
    std::thread rescue([&] {
      for (int waited_ms = 0; waited_ms < 5000 && !returned; waited_ms += 10) {
        std::this_thread::sleep_for(10ms);
      }
      if (!returned) input.write("!");
    });
    const InputEvent event = display.nextInput(InputWait::Block);
    returned = true;
    rescue.join();
    EXPECT_EQ(eventText(event), "none");
  }
  input.write("z");
  EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "key 122/44");
}

// After 0x00 the key is half read; a signal then must not lose it.
// A signal between the two bytes of a key without a character is served (the wait ends with no
// input) and the key still comes whole, its scan code not taken for a new key.
TEST(HeadlessInput, ASignalBetweenTheTwoBytesOfAKeyIsServedAndTheKeyStaysWhole) {
  Pipe input;
  input.write("\0"s);
  HeadlessDisplay display(readingFrom(input.readEnd()));
  InputEvent event;
  int woken = 0;
  {
    SignalRepeater signals;
    std::thread typist([&input] {
      std::this_thread::sleep_for(30ms);
      input.write("\x03");  // as a scan code, not Ctrl-C
    });
    for (event = display.nextInput(InputWait::Block); event.kind == InputKind::None;
         event = display.nextInput(InputWait::Block)) {
      ++woken;
    }
    typist.join();
  }
  EXPECT_GT(woken, 0) << "the signals woke the wait";
  EXPECT_EQ(eventText(event), "key 0/3");
}

class HeadlessFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/vesto-headless-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  static std::string contentOf(const fs::path& path) {
    return testing::readFile(path);
  }
  // The pixels of a PNG file, or a failure naming the file.
  static Framebuffer pngPixels(const fs::path& path) {
    auto decoded = testing::readPngFile(path);
    if (auto* problem = std::get_if<std::string>(&decoded)) {
      ADD_FAILURE() << path << ": " << *problem;
      return {};
    }
    const auto screen = testing::screenOf(std::get<testing::DecodedPng>(decoded));
    EXPECT_TRUE(screen.has_value()) << path << " is not 640 x 200";
    return screen.value_or(Framebuffer());
  }

  // Keys and bells on pipes of the test; screen files and frames as given.
  HeadlessDisplay::Options options(std::optional<std::string> screen_base,
                                   std::optional<fs::path> frames) const {
    HeadlessDisplay::Options options;
    options.input_fd = keys_.readEnd();
    options.bell_fd = bells_.writeEnd();
    options.screen_base = std::move(screen_base);
    options.frames = std::move(frames);
    return options;
  }

  fs::path folder_;
  Pipe keys_;
  Pipe bells_;
};

Framebuffer withRectangle(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  Framebuffer pixels;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) pixels.set(x, y, colour);
  }
  return pixels;
}

TEST_F(HeadlessFiles, EachChangedPictureBecomesTheNextNumberedFrame) {
  const fs::path frames = folder_ / "run" / "frames";  // missing, parents too
  HeadlessDisplay display(options(std::nullopt, frames));
  const TextScreen text;
  const Framebuffer blank;
  const Framebuffer box = withRectangle(10, 20, 30, 40, 4);
  display.enterMode(VideoMode::Graphics);
  for (const Framebuffer* picture : {&blank, &blank, &box, &box, &blank}) {
    display.present({.mode = VideoMode::Graphics, .graphics = *picture, .text = text});
  }
  ASSERT_TRUE(fs::is_directory(frames));
  EXPECT_EQ(namesIn(frames), (std::set<std::string>{"000001.png", "000002.png", "000003.png"}));
  EXPECT_EQ(testing::pixelDifference(blank, pngPixels(frames / "000001.png")), "");
  EXPECT_EQ(testing::pixelDifference(box, pngPixels(frames / "000002.png")), "");
  EXPECT_EQ(testing::pixelDifference(blank, pngPixels(frames / "000003.png")), "");
}

// In the start mode the screen is the character screen, whatever the graphics pixels hold.
TEST_F(HeadlessFiles, AFrameOfTheStartModeShowsTheCharacters) {
  const fs::path frames = folder_ / "frames";
  HeadlessDisplay display(options(std::nullopt, frames));
  TextScreen text;
  text.paintCell(1, 1, 'A', 7);
  const Framebuffer graphics = withRectangle(0, 0, 639, 199, 1);
  display.present({.mode = VideoMode::Start, .graphics = graphics, .text = text});
  // Same characters again: no new frame, though the graphics pixels changed.
  const Framebuffer other_graphics;
  display.present({.mode = VideoMode::Start, .graphics = other_graphics, .text = text});
  EXPECT_EQ(namesIn(frames), (std::set<std::string>{"000001.png"}));
  EXPECT_EQ(testing::pixelDifference(renderTextScreen(text), pngPixels(frames / "000001.png")),
            "");
}

std::string blankLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::string(80, ' ') + "\n";
  return lines;
}

TEST_F(HeadlessFiles, TheEndOfARunWritesTheScreenAsPngAndText) {
  const std::string base = (folder_ / "final").string();
  HeadlessDisplay display(options(base, std::nullopt));
  Framebuffer graphics;
  GraphicsCells cells(graphics);
  const std::string top = "VESTO 1.0";
  for (std::size_t i = 0; i < top.size(); ++i) {
    cells.paintCell(1, static_cast<int>(i) + 1, static_cast<std::uint8_t>(top[i]), 14);
  }
  cells.paintCell(25, 79, 'O', 2);
  cells.paintCell(25, 80, 'K', 2);
  const TextScreen text;
  const ScreenView view{.mode = VideoMode::Graphics, .graphics = graphics, .text = text};
  display.present(view);  // no frames asked for: nothing is written before the end
  EXPECT_TRUE(namesIn(folder_).empty());

  display.endRun(RunEnd::Exit, view);
  EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"final.png", "final.txt"}));
  EXPECT_EQ(testing::pixelDifference(graphics, pngPixels(base + ".png")), "");
  EXPECT_EQ(contentOf(base + ".txt"), "VESTO 1.0" + std::string(71, ' ') + "\n" + blankLines(23) +
                                          std::string(78, ' ') + "OK\n");
}

TEST_F(HeadlessFiles, TheEndOfARunInTheStartModeWritesTheCharacters) {
  const std::string base = (folder_ / "final").string();
  HeadlessDisplay display(options(base, std::nullopt));
  TextScreen text;
  text.paintCell(2, 3, 'C', 7);
  text.paintCell(2, 4, ':', 7);
  text.paintCell(2, 5, '\\', 7);
  const Framebuffer graphics = withRectangle(0, 0, 639, 199, 4);
  display.endRun(RunEnd::InputExhausted,
                 {.mode = VideoMode::Start, .graphics = graphics, .text = text});
  EXPECT_EQ(contentOf(base + ".txt"), blankLines(1) + "  C:\\" + std::string(75, ' ') + "\n" +
                                          blankLines(23));
  EXPECT_EQ(testing::pixelDifference(renderTextScreen(text), pngPixels(base + ".png")), "");
}

TEST_F(HeadlessFiles, TheBellFdCarriesBellsAndNothingElse) {
  HeadlessDisplay display(options((folder_ / "final").string(), folder_ / "frames"));
  const Framebuffer graphics = withRectangle(5, 5, 9, 9, 15);
  const TextScreen text;
  const ScreenView view{.mode = VideoMode::Graphics, .graphics = graphics, .text = text};
  keys_.write("ab");
  display.enterMode(VideoMode::Graphics);
  display.bell();
  display.present(view);
  display.nextInput(InputWait::Block);
  display.bell();
  display.nextInput(InputWait::Poll);
  display.pause(1ms);
  display.endRun(RunEnd::Exit, view);
  EXPECT_EQ(bells_.drain(), "\a\a");
}

TEST_F(HeadlessFiles, CheckOutputsMakesTheFramesFolderAndLeavesTheScreenFilesAlone) {
  fs::create_directory(folder_ / "shots");
  const std::string base = (folder_ / "shots" / "final").string();
  {
    std::ofstream earlier(base + ".txt");
    earlier << "from an earlier run";
  }
  const fs::path frames = folder_ / "a" / "b" / "frames";
  HeadlessDisplay display(options(base, frames));
  EXPECT_EQ(display.checkOutputs(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(frames));
  EXPECT_TRUE(namesIn(frames).empty()) << "the check leaves no probe behind";
  // The check created final.png to try it and removed it again; the existing text is untouched.
  EXPECT_EQ(namesIn(folder_ / "shots"), (std::set<std::string>{"final.txt"}));
  EXPECT_EQ(contentOf(base + ".txt"), "from an earlier run");
}

TEST_F(HeadlessFiles, CheckOutputsNamesWhatCannotBeWritten) {
  // Paths below a regular file fail for root too, unlike paths that only lack permission.
  const std::string file = (folder_ / "file").string();
  std::ofstream(file) << "x";
  fs::create_directory(folder_ / "png-taken.png");
  fs::create_directory(folder_ / "txt-taken.txt");
  struct Case {
    const char* name;
    std::optional<std::string> screen_base;
    std::optional<fs::path> frames;
    std::string message;
  };
  const std::string tmp = folder_.string();
  const Case cases[] = {
      {"screen below a file", file + "/x", std::nullopt,
       "VESTO_SCREEN: cannot write " + file + "/x.png: Not a directory"},
      {"screen PNG is a folder", tmp + "/png-taken", std::nullopt,
       "VESTO_SCREEN: cannot write " + tmp + "/png-taken.png: Is a directory"},
      {"screen text is a folder", tmp + "/txt-taken", std::nullopt,
       "VESTO_SCREEN: cannot write " + tmp + "/txt-taken.txt: Is a directory"},
      {"frames below a file", std::nullopt, fs::path(file) / "frames",
       "VESTO_FRAMES: cannot make " + file + "/frames: Not a directory"},
      {"frames folder is a file", std::nullopt, fs::path(file),
       "VESTO_FRAMES: cannot make " + file + ": Not a directory"},
      {"screen fine, frames not", tmp + "/fine", fs::path(file) / "frames",
       "VESTO_FRAMES: cannot make " + file + "/frames: Not a directory"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const HeadlessDisplay display(options(test_case.screen_base, test_case.frames));
    EXPECT_EQ(display.checkOutputs(), test_case.message);
  }
  EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"file", "png-taken.png", "txt-taken.txt"}));
}

// A terminal on standard input (a run whose output goes to a file or a pipe) is the keyboard: raw
// from the first mode change, so a key comes alone, unechoed, Enter as 13, Ctrl-C as the
// interrupt; given back as it was at the end of the run.
TEST(HeadlessTerminalInput, IsReadRawWithoutEchoUntilTheRunEnds) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios as_it_was{};
  ASSERT_EQ(::tcgetattr(slave, &as_it_was), 0);
  ASSERT_NE(as_it_was.c_lflag & ECHO, 0u) << "a fresh terminal echoes";
  {
    HeadlessDisplay display(readingFrom(slave));
    display.enterMode(VideoMode::Graphics);
    termios during{};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & ICRNL, 0u);
    ASSERT_EQ(::write(master, "a\r\x03", 3), 3);
    EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "key 97/30") << "without Enter";
    EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "key 13/28");
    EXPECT_EQ(eventText(display.nextInput(InputWait::Block)), "interrupt");
    char echoed[8];
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    EXPECT_EQ(::read(master, echoed, sizeof echoed), -1) << "nothing was echoed";
    const Framebuffer pixels;
    const TextScreen text;
    display.endRun(RunEnd::Exit, ScreenView{VideoMode::Graphics, pixels, text});
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, as_it_was.c_lflag);
    EXPECT_EQ(after.c_iflag, as_it_was.c_iflag);
  }
  ::close(master);
  ::close(slave);
}

// A pause takes its keyboard terminal first (keys typed meanwhile are not echoed): a pty of the
// test's own, never the one the test was started from.
TEST(HeadlessPause, SleepsAtLeastTheLengthAsked) {
  const testing::OwnTerminal terminal;
  HeadlessDisplay display(readingFrom(terminal.slave()));
  for (const auto length : {-1ms, 0ms}) display.pause(length);  // nothing to wait for
  const auto start = std::chrono::steady_clock::now();
  display.pause(3ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3ms);
}

// The facility handles the signal and sleeps the rest, so the pause must give way to it; a pause
// that slept on would hold this test for an hour.
TEST(HeadlessPause, ASignalEndsItEarly) {
  const testing::OwnTerminal terminal;
  HeadlessDisplay display(readingFrom(terminal.slave()));
  SignalRepeater signals;
  display.pause(std::chrono::hours(1));
  SUCCEED();
}

}  // namespace
}  // namespace vesto
