// The console display over a virtual terminal and a device in memory: the order it takes and
// gives back the terminal's modes and the device, at every end and after a failure at each step;
// presents that paint exactly the screen, and only what changed; the start mode in the font; keys
// decoded from the terminal's bytes.
#include "platform/console/console_display.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/screen_dump.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

using Log = std::vector<std::string>;

// Stands in for the terminal's control calls. The calls that change something go into the log it
// shares with the scanouts, so one list shows the order across both. The calls that only read are
// left out of it, which is why a test that fails at a read expects an empty log.
class FakeVt final : public VtControl {
 public:
  explicit FakeVt(Log& log) : log_(log) {}
  int displayMode(int, int& mode) override {
    mode = KD_TEXT;
    return answer("displayMode", false);
  }
  int setDisplayMode(int, int mode) override {
    return answer(mode == KD_GRAPHICS ? "setDisplayMode graphics" : "setDisplayMode text");
  }
  int keyboardMode(int, int& mode) override {
    mode = keyboard_mode;
    return answer("keyboardMode", false);
  }
  // Unicode has a name in the log and other modes their number, so a test can tell that the very
  // mode found at the start came back.
  int setKeyboardMode(int, int mode) override {
    return answer(mode == K_UNICODE ? "setKeyboardMode unicode" : "setKeyboardMode " + std::to_string(mode));
  }
  int settings(int, termios& settings) override {
    settings = before;
    return answer("settings", false);
  }
  int setSettings(int, const termios& settings) override {
    // Raw means that ICANON, ECHO and ISIG are all off. With any one of them still on, the entry
    // reads "as before"; the other flags play no part.
    const bool raw = (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0;
    return answer(raw ? "setSettings raw" : "setSettings as before");
  }
  int shown(int, bool& shown) override {
    shown = in_front;
    return answer("shown", false);
  }

  bool in_front = true;

  // With the keyboard already in this mode, opening logs no setKeyboardMode, and the end has none
  // to give back.
  int keyboard_mode = K_UNICODE;
  // At least one of ICANON, ECHO and ISIG must stay on here, or giving these settings back would
  // be logged as raw.
  termios before = [] {
    termios settings{};
    settings.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    settings.c_iflag = ICRNL | IXON;
    return settings;
  }();
  std::string failing;  // the log entry (its first words) that answers EPERM

 private:
  // The entry is logged before the answer, so a call that fails still shows in the log. The match
  // is at the start of the entry: "setDisplayMode graphics" fails that call and lets
  // "setDisplayMode text" through, and "settings" does not touch "setSettings raw". An empty
  // `failing` would be the start of every entry, so it is ruled out first.
  int answer(const std::string& entry, bool logged = true) {
    if (logged) log_.push_back(entry);
    return !failing.empty() && entry.rfind(failing, 0) == 0 ? EPERM : 0;
  }
  Log& log_;
};

// width x height of XRGB8888 in memory (1280 x 800 unless told), whose flushes and give-back
// are logged under its name.
class MemoryScanout final : public Scanout {
 public:
  // The memory and the list of flushes belong to the caller and must outlive the scanout; a test
  // can therefore read the pixels after the display has let the device go.
  explicit MemoryScanout(Log& log, std::vector<std::uint8_t>& memory,
                         std::vector<std::vector<PixelRect>>& flushes, std::string name = "scanout",
                         int width = 1280, int height = 800)
      : log_(log), flushes_(flushes), name_(std::move(name)) {
    // The memory gets its size before the surface takes its address, since a later resize could
    // move it. At 1280 x 800 a row is 5120 bytes and the whole 4,096,000.
    memory.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
    surface_ = {memory.data(), static_cast<std::size_t>(width) * 4, width, height, kXrgb8888};
  }
  // A scanout dropped without a give-back logs one here, so the log shows the device let go either
  // way.
  ~MemoryScanout() override { giveBack(); }
  const ScanoutSurface& surface() const override { return surface_; }
  void flush(const std::vector<PixelRect>& areas) override { flushes_.push_back(areas); }
  void giveBack() override { end(" given back"); }
  void giveBackShowing() override { end(" given back showing"); }

 private:
  // The first give-back decides the entry. Whatever follows, the destructor included, adds
  // nothing, so a give-back that leaves the picture showing is not followed by a plain one.
  void end(const char* how) {
    if (given_back_) return;
    given_back_ = true;
    log_.push_back(name_ + how);
  }

  Log& log_;
  std::vector<std::vector<PixelRect>>& flushes_;
  std::string name_;
  ScanoutSurface surface_;
  bool given_back_ = false;
};

class ConsoleDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(keys_, O_CLOEXEC), 0);
    // Without O_NONBLOCK, a test that reads a bell that never rang would hang instead of failing.
    ASSERT_EQ(::pipe2(bells_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    // An end that a test closed itself, or that was never opened, is -1 and is passed over.
    for (int fd : {keys_[0], keys_[1], bells_[0], bells_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  std::variant<std::unique_ptr<ConsoleDisplay>, std::string> open() {
    return ConsoleDisplay::open(ConsoleDisplay::Options{
        .terminal_fd = keys_[0],
        .bell_fd = bells_[1],
        .term = "linux",
        .vt = &vt_,
        .take_scanout = [this]() -> std::variant<std::unique_ptr<Scanout>, std::string> {
          // Logged before the outcome is chosen, so a device that cannot be had still shows as
          // tried.
          log_.push_back("take scanout");
          if (scanout_fails_) return std::string("/dev/dri/card0: no connected monitor");
          return std::make_unique<MemoryScanout>(log_, memory_, flushes_);
        },
        .take_text_console_memory = [this]() -> std::unique_ptr<Scanout> {
          log_.push_back("take text console memory");
          if (!text_console_memory_there_) return nullptr;
          // 1024 x 768: the picture at blocks of 1 x 3, from (192, 84).
          return std::make_unique<MemoryScanout>(log_, text_console_memory_, text_console_flushes_,
                                                 "text console memory", 1024, 768);
        },
    });
  }
  // Opens a display and empties the log, so that a test sees just what comes after the opening.
  // When opening fails it marks the test failed and returns null.
  std::unique_ptr<ConsoleDisplay> opened() {
    auto display = open();
    EXPECT_EQ(display.index(), 0u);
    log_.clear();
    return display.index() == 0 ? std::move(std::get<0>(display)) : nullptr;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::uint32_t outputPixel(int x, int y) const {
    std::uint32_t value = 0;
    // The row length is that of the 1280 wide scanout, so this reads `memory_` and not the text
    // console's memory. Pixel (3,2) is at byte (2 * 1280 + 3) * 4 = 10252.
    std::memcpy(&value, memory_.data() + (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 4, 4);
    return value;
  }
  // Every output pixel is the screen's pixel under it in 2 x 4 blocks.
  void expectShown(const Framebuffer& screen) const {
    const auto values = palettePixels(kXrgb8888);
    for (int y = 0; y < 800; ++y) {
      for (int x = 0; x < 1280; ++x) {
        // The assertion ends this helper at the first wrong pixel, which keeps a bad picture from
        // reporting up to 1,024,000 of them. The calling test goes on.
        ASSERT_EQ(outputPixel(x, y), values[screen.at(x / 2, y / 4)]) << x << "," << y;
      }
    }
  }

  Log log_;
  // Keeps a reference to `log_`, which is therefore declared before it.
  FakeVt vt_{log_};
  bool scanout_fails_ = false;
  bool text_console_memory_there_ = true;
  std::vector<std::uint8_t> text_console_memory_;
  std::vector<std::vector<PixelRect>> text_console_flushes_;
  std::vector<std::uint8_t> memory_;
  std::vector<std::vector<PixelRect>> flushes_;
  int keys_[2] = {-1, -1};
  int bells_[2] = {-1, -1};
  Framebuffer graphics_;
  TextScreen text_;
};

TEST_F(ConsoleDisplayTest, TakesGraphicsModeThenTheDeviceThenRawKeys) {
  auto display = open();
  // The message is read only when the assertion fails; on success the variant holds a display, and
  // std::get for the string would throw.
  ASSERT_EQ(display.index(), 0u) << std::get<std::string>(display);
  EXPECT_EQ(log_, (Log{"setDisplayMode graphics", "take scanout", "setSettings raw"}));
}

TEST_F(ConsoleDisplayTest, AKeyboardLeftUntranslatedIsTranslatedForTheRunAndGivenBack) {
  // Must be set before the opening, which reads the mode to know what to give back.
  vt_.keyboard_mode = K_MEDIUMRAW;
  auto display = open();
  ASSERT_EQ(display.index(), 0u);
  EXPECT_EQ(log_, (Log{"setDisplayMode graphics", "take scanout", "setKeyboardMode unicode",
                       "setSettings raw"}));
  log_.clear();
  std::get<0>(display)->endRun(RunEnd::Exit, {VideoMode::Start, graphics_, text_});
  EXPECT_EQ(log_, (Log{"setSettings as before", "setKeyboardMode " + std::to_string(K_MEDIUMRAW),
                       "scanout given back", "setDisplayMode text"}));
}

TEST_F(ConsoleDisplayTest, EveryEndButARestartGivesBackInTheReverseOrderOnce) {
  const Log given_back = {"setSettings as before", "scanout given back", "setDisplayMode text"};
  // Restart is left out, as it alone keeps the terminal in graphics mode.
  for (RunEnd how : {RunEnd::Exit, RunEnd::InputExhausted, RunEnd::Interrupt}) {
    auto display = opened();
    ASSERT_NE(display, nullptr);
    display->endRun(how, {VideoMode::Graphics, graphics_, text_});
    EXPECT_EQ(log_, given_back) << static_cast<int>(how);
    log_.clear();
    // Calls that come after the end, and then the destructor, must not touch the terminal or give
    // the device back a second time.
    display->present({VideoMode::Graphics, graphics_, text_});
    display->bell();
    display.reset();
    EXPECT_EQ(log_, Log{}) << "nothing more after the end";
  }
  // A display dropped without an end (a failure while the facility starts) gives back too.
  auto display = opened();
  display.reset();
  EXPECT_EQ(log_, given_back);
}

TEST_F(ConsoleDisplayTest, ARestartLeavesThePictureShownStandingWithTheTerminalInGraphicsMode) {
  struct Case {
    const char* name;
    bool presented;
    bool memory_there;
    Log log;
  };
  const Case cases[] = {
      {"the picture painted into the text console's memory", true, true,
       {"setSettings as before", "take text console memory", "text console memory given back showing",
        "scanout given back showing"}},
      {"no memory of the text console's: the device lets go as it shows", true, false,
       {"setSettings as before", "take text console memory", "scanout given back showing"}},
      {"nothing shown yet: nothing to leave", false, true,
       {"setSettings as before", "scanout given back showing"}},
  };
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    // The colour changes by 1 from column to column and by 3 from row to row, so a picture shifted
    // by a pixel either way does not match.
    for (int x = 0; x < Framebuffer::kWidth; ++x) graphics_.set(x, y, static_cast<std::uint8_t>((x + 3 * y) % 16));
  }
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    text_console_memory_there_ = test_case.memory_there;
    // Taking the memory is what fills it, so clearing it here keeps one case's picture from
    // passing for the next one's.
    text_console_memory_.clear();
    auto display = opened();
    ASSERT_NE(display, nullptr);
    if (test_case.presented) display->present({VideoMode::Graphics, graphics_, text_});
    // The end is given a blank screen, so the expected pixels come from a copy of what was
    // presented.
    const Framebuffer shown = graphics_;
    // The facility goes back to the start mode before a restart; that is never presented.
    Framebuffer blank;
    // The picture left standing has to come from the last present, not from the view passed here,
    // which holds the blank screen.
    display->endRun(RunEnd::Restart, {VideoMode::Start, blank, text_});
    EXPECT_EQ(log_, test_case.log) << "the terminal stays in graphics mode";
    if (test_case.presented && test_case.memory_there) {
      const auto values = palettePixels(kXrgb8888);
      ASSERT_EQ(text_console_memory_.size(), 1024u * 768u * 4u);
      for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
          // The picture is 640 x 600 in 1024 x 768, so the margins are (1024 - 640) / 2 = 192 and
          // (768 - 600) / 2 = 84. It ends before column 832 and row 684, and outside it colour 0
          // is expected.
          const bool inside = x >= 192 && x < 832 && y >= 84 && y < 684;
          std::uint32_t value = 0;
          std::memcpy(&value, text_console_memory_.data() + (static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)) * 4, 4);
          ASSERT_EQ(value, inside ? values[shown.at(x - 192, (y - 84) / 3)] : values[0]) << x << "," << y;
        }
      }
      // The corners of a rectangle are both inside it: 192 + 640 - 1 = 831 and 84 + 600 - 1 = 683.
      EXPECT_EQ(text_console_flushes_.back(), (std::vector<PixelRect>{{192, 84, 831, 683}}));
    }
    log_.clear();
    display.reset();
    EXPECT_EQ(log_, Log{}) << "nothing more after the end";
  }
}

TEST_F(ConsoleDisplayTest, AFailureWhileTakingSaysWhyAndGivesBackWhatWasTaken) {
  struct Case {
    const char* failing;
    bool scanout_fails;
    const char* message;
    Log log;
  };
  // Each log ends with the steps undone, last first. The step that failed is not undone itself: a
  // failed "setSettings raw" is followed by no "setSettings as before", and a failed graphics mode
  // by no text mode.
  const Case cases[] = {
      {"displayMode", false, "standard input is not a virtual terminal", {}},
      {"settings", false, "cannot read the terminal's settings: Operation not permitted", {}},
      {"shown", false, "cannot tell which terminal is shown: Operation not permitted", {}},
      {"setDisplayMode graphics", false,
       "cannot put the terminal in graphics mode: Operation not permitted",
       {"setDisplayMode graphics"}},
      {"", true, "/dev/dri/card0: no connected monitor",
       {"setDisplayMode graphics", "take scanout", "setDisplayMode text"}},
      {"setSettings raw", false, "cannot read the keyboard raw: Operation not permitted",
       {"setDisplayMode graphics", "take scanout", "setSettings raw", "scanout given back",
        "setDisplayMode text"}},
  };
  for (const Case& test_case : cases) {
    log_.clear();
    // The empty string lets every terminal call succeed, which leaves the scanout as the one thing
    // that fails in that case.
    vt_.failing = test_case.failing;
    scanout_fails_ = test_case.scanout_fails;
    auto display = open();
    ASSERT_EQ(display.index(), 1u) << test_case.message;
    EXPECT_EQ(std::get<std::string>(display), test_case.message);
    EXPECT_EQ(log_, test_case.log) << test_case.message;
  }
}

TEST_F(ConsoleDisplayTest, ATerminalInTheBackgroundLeavesTheMonitorToTheOneInFront) {
  // The refusal has to come before the graphics mode is set, since the log must stay empty.
  vt_.in_front = false;
  auto display = open();
  ASSERT_EQ(display.index(), 1u);
  EXPECT_EQ(std::get<std::string>(display), "the terminal is not the one the monitor shows");
  EXPECT_EQ(log_, Log{}) << "nothing taken";
}

TEST_F(ConsoleDisplayTest, PresentsPaintTheScreenExactlyAndThenOnlyWhatChanged) {
  auto display = opened();
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) graphics_.set(x, y, static_cast<std::uint8_t>((x ^ y) % 16));
  }
  display->present({VideoMode::Graphics, graphics_, text_});
  expectShown(graphics_);
  ASSERT_EQ(flushes_.size(), 1u);
  EXPECT_EQ(flushes_[0], (std::vector<PixelRect>{{0, 0, 1279, 799}}));

  // Nothing drawn since: nothing painted, nothing reported.
  display->present({VideoMode::Graphics, graphics_, text_});
  EXPECT_EQ(flushes_.size(), 1u);

  // Two pixels in one band of eight rows, one in another; a pixel set to what it was is no change.
  graphics_.set(100, 17, 15);
  graphics_.set(300, 18, 15);
  graphics_.set(5, 199, 15);
  graphics_.set(9, 50, graphics_.at(9, 50));
  display->present({VideoMode::Graphics, graphics_, text_});
  expectShown(graphics_);
  ASSERT_EQ(flushes_.size(), 2u);
  // Rows 17 and 18 share the band 16 to 23, so their pixels make one rectangle: x from 100 * 2 =
  // 200 to 300 * 2 + 1 = 601, y from 17 * 4 = 68 to 18 * 4 + 3 = 75. It is drawn tight around the
  // changes, not over the whole band. Pixel (5,199) gives 10 to 11 and 796 to 799.
  EXPECT_EQ(flushes_[1], (std::vector<PixelRect>{{200, 68, 601, 75}, {10, 796, 11, 799}}));
}

TEST_F(ConsoleDisplayTest, TheStartModeIsItsCharactersInTheFont) {
  auto display = opened();
  text_.clear();
  const std::string notice = "HIT ANY KEY.";
  for (std::size_t index = 0; index < notice.size(); ++index) {
    // Rows and columns count from 1 here, hence the + 1 on the index.
    text_.paintCell(3, static_cast<int>(index) + 1, static_cast<std::uint8_t>(notice[index]), 7);
  }
  const ScreenView view{VideoMode::Start, graphics_, text_};
  display->present(view);
  expectShown(pixelsOf(view));
  // The description has 81 characters a row, 80 cells and a line end, so row 3 starts at 2 * 81 =
  // 162. The notice is 12 characters long.
  EXPECT_EQ(describeScreen(pixelsOf(view)).substr(2 * 81, 12), notice);
}

TEST_F(ConsoleDisplayTest, KeysAreTheTerminalsBytesDecodedAndTheBellIsItsBell) {
  auto display = opened();
  // All the bytes are waiting at once: a letter, the escape sequence of the up arrow, Ctrl-C and
  // Enter. The decoder must part them and hand them out one at a time, in order.
  type("a\x1b[A\x03\r");
  EXPECT_EQ(display->nextInput(InputWait::Block).key.character, 'a');
  EXPECT_EQ(display->nextInput(InputWait::Block).key, (PcKey{0, 72}));
  EXPECT_EQ(display->nextInput(InputWait::Block).kind, InputKind::Interrupt);
  EXPECT_EQ(display->nextInput(InputWait::Block).key.character, 13);
  // This has to poll: the pipe is empty but its writing end is still open, so a blocking wait
  // would not return.
  EXPECT_EQ(display->nextInput(InputWait::Poll).kind, InputKind::None);
  display->bell();
  char bell = 0;
  EXPECT_EQ(::read(bells_[0], &bell, 1), 1);
  EXPECT_EQ(bell, '\a');
  ::close(keys_[1]);
  // Marks the end as closed, so that TearDown does not close the same number again. With no writer
  // left the terminal reads as ended, and the blocking wait below answers Gone.
  keys_[1] = -1;
  EXPECT_EQ(display->nextInput(InputWait::Block).kind, InputKind::Gone);
}

}  // namespace
}  // namespace vesto
