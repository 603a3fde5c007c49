// The virtual terminal's display while a card may still come, over a stand-in for the text
// rendering, a fake card whose monitor a test connects, a console display on a fake terminal and
// a device watch fed by the test: no card is taken before it has a connected monitor with modes,
// and a card that becomes ready later shows the screen exactly as it stood, with the keys typed
// meanwhile, from the text rendering and from a framebuffer device alike.
#include "platform/facility/card_switching_display.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/console/kms_scanout.h"
#include "platform/display/screen_dump.h"
#include "platform/screen/text_screen.h"
#include "tests/platform/console/fake_kms_card.h"

namespace vesto {
namespace {

using Log = std::vector<std::string>;

// The text rendering as the switching display sees it: what it was shown, the keys it has read
// and not yet given, the end.
class TextStandIn final : public Display {
 public:
  TextStandIn(Log& log, int key_fd) : log_(log), key_fd_(key_fd) {}
  void enterMode(VideoMode) override {}
  // Keeps the pixels as drawn for the view's mode, and counts the calls so that a test can tell
  // whether the text rendering is still in use.
  void present(const ScreenView& view) override {
    ++presents;
    shown = pixelsOf(view);
  }
  void bell() override {}
  // Gives only what a test put in `keys` and never reads key_fd_, so bytes typed into the pipe
  // stay there for the console display that comes after. The wait is ignored: with no key it
  // returns at once.
  InputEvent nextInput(InputWait) override {
    if (keys.empty()) return {.kind = InputKind::None};
    const InputEvent event{.kind = InputKind::Key, .key = keys.front()};
    keys.pop_front();
    return event;
  }
  InputWaitPoint inputWaitPoint() const override { return {.fd = key_fd_}; }
  void pause(std::chrono::nanoseconds) override {}
  // Logged so that the tests can check it comes before the console display is opened.
  void endRun(RunEnd, const ScreenView&) override { log_.push_back("text rendering ended"); }

  int presents = 0;
  Framebuffer shown;
  std::deque<PcKey> keys;  // read from the terminal, not yet given

 private:
  Log& log_;
  int key_fd_;
};

// A terminal whose every call succeeds and changes nothing. It reports text mode, a Unicode
// keyboard and line-wise input with echo, as a terminal nobody has taken over would.
class QuietVt final : public VtControl {
 public:
  int displayMode(int, int& mode) override {
    mode = KD_TEXT;
    return 0;
  }
  int setDisplayMode(int, int) override { return 0; }
  int keyboardMode(int, int& mode) override {
    mode = K_UNICODE;
    return 0;
  }
  int setKeyboardMode(int, int) override { return 0; }
  int settings(int, termios& settings) override {
    settings = {};
    settings.c_lflag = ICANON | ECHO | ISIG;
    return 0;
  }
  int setSettings(int, const termios&) override { return 0; }
  int shown(int, bool& shown) override {
    shown = in_front;
    return 0;
  }
  // Set to false by a test to make the console display refuse to open on this terminal.
  bool in_front = true;
};

// A framebuffer device of 1280 x 800 in memory, whose give-back is logged.
class FramebufferStandIn final : public Scanout {
 public:
  // The memory belongs to the test and must outlive this object. It gets its full size before its
  // address is taken, since a later resize could move it. Rows are 1280 * 4 = 5120 bytes with no
  // padding.
  FramebufferStandIn(Log& log, std::vector<std::uint8_t>& memory) : log_(log) {
    memory.assign(1280 * 4 * 800, 0);
    surface_ = {memory.data(), 1280 * 4, 1280, 800, kXrgb8888};
  }
  const ScanoutSurface& surface() const override { return surface_; }
  void flush(const std::vector<PixelRect>&) override {}
  // May be called more than once, as the destructor calls it too; the flag keeps the log to one
  // entry.
  void giveBack() override {
    if (!given_back_) log_.push_back("framebuffer device given back");
    given_back_ = true;
  }
  ~FramebufferStandIn() override { giveBack(); }

 private:
  Log& log_;
  ScanoutSurface surface_;
  bool given_back_ = false;
};

// Device events as the test sends them: 'd' of a display device, 'o' of any other.
class PipeWatch final : public DeviceWatch {
 public:
  explicit PipeWatch(int fd) : fd_(fd) {}
  int fd() const override { return fd_; }
  // Reads until the pipe is empty, even after a 'd' was found, because a byte left behind would
  // keep the descriptor readable. The pipe must be non-blocking, or the last read would hang.
  // Several events waiting together count as one answer.
  bool takeEvents() override {
    char bytes[64];
    bool display = false;
    for (ssize_t got; (got = ::read(fd_, bytes, sizeof bytes)) > 0;) {
      display = display || std::memchr(bytes, 'd', static_cast<std::size_t>(got)) != nullptr;
    }
    return display;
  }

 private:
  int fd_;
};

// Two pipes stand for the outside world: keys_ is the terminal's input and events_ the device
// events, each read at [0] and written by the test at [1]. The callbacks made in options() record
// into log_, told_ and looks_, and the tests then compare these with what they expect.
class CardSwitchingDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Non-blocking, so that a read of an empty pipe returns instead of stopping the test.
    ASSERT_EQ(::pipe2(keys_, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(events_, O_CLOEXEC | O_NONBLOCK), 0);
    card_ = FakeKmsLayout::oneMonitor(1280, 800);
    card_.connectors[30].connected = false;  // the monitor not yet seen
  }
  void TearDown() override {
    for (int fd : {keys_[0], keys_[1], events_[0], events_[1]}) ::close(fd);
  }

  // `first_console` stays null when the first display is the text rendering. Otherwise it points
  // to the same object that `first` owns, so the caller must save it before moving the owner in.
  CardSwitchingDisplay::Options options(std::unique_ptr<Display> first,
                                        ConsoleDisplay* first_console = nullptr) {
    CardSwitchingDisplay::Options made;
    made.first = std::move(first);
    made.first_console = first_console;
    made.watch = std::make_unique<PipeWatch>(events_[0]);
    // Counts the look even when it fails. Each look makes a new fake card over card_, so a change
    // a test makes there, such as connecting the monitor, is met by the next look.
    made.take_card = [this]() -> std::variant<std::unique_ptr<Scanout>, std::string> {
      ++looks_;
      auto taken = KmsScanout::take(std::make_unique<FakeKmsCard>(card_), "/dev/dri/card0");
      if (auto* problem = std::get_if<std::string>(&taken)) return *problem;
      return std::unique_ptr<Scanout>(std::move(std::get<0>(taken)));
    };
    // Logged before the attempt, so the entry shows that opening was tried, not that it succeeded.
    made.open_console = [this](std::unique_ptr<Scanout> card) {
      log_.push_back("console display opened");
      return openConsole(std::move(card));
    };
    made.open_text = [this] {
      log_.push_back("text rendering opened");
      return std::make_unique<TextStandIn>(log_, keys_[0]);
    };
    made.tell = [this](const std::string& line) { told_.push_back(line); };
    return made;
  }
  std::variant<std::unique_ptr<ConsoleDisplay>, std::string> openConsole(
      std::unique_ptr<Scanout> scanout) {
    // A lambda that owned the unique_ptr itself could not be copied; sharing the holder keeps it
    // copyable. The scanout is moved out on the first call, and a second call would get a null
    // pointer.
    auto held = std::make_shared<std::unique_ptr<Scanout>>(std::move(scanout));
    return ConsoleDisplay::open(ConsoleDisplay::Options{
        .terminal_fd = keys_[0],
        .bell_fd = keys_[1],
        .term = "linux",
        .vt = &vt_,
        .take_scanout = [held]() -> std::variant<std::unique_ptr<Scanout>, std::string> {
          return std::move(*held);
        },
    });
  }
  // A fresh fixture for the next case of a table.
  void reset() {
    // Closes the old pipes before SetUp makes new ones, and SetUp also gives a new card with its
    // monitor unconnected. graphics_, text_ and vt_ are left as they are.
    TearDown();
    SetUp();
    log_.clear();
    told_.clear();
    looks_ = 0;
  }
  void event(char kind) { ASSERT_EQ(::write(events_[1], &kind, 1), 1); }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Asks without waiting and takes nothing from the descriptor, so checking does not disturb what
  // the display reads next.
  bool readable(int fd) {
    pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&watched, 1, 0) == 1;
  }
  bool cardTaken() const {
    for (const std::string& entry : card_.log) {
      // rfind from position 0 can match only at the start, so whatever follows in the entry does
      // not matter.
      if (entry.rfind("setCrtc 10 fb 40", 0) == 0) return true;
    }
    return false;
  }
  // Every output pixel of the card's buffer (rows of 1280 pixels padded to 5184 bytes) is the
  // screen's pixel under it in 2 x 4 blocks.
  ::testing::AssertionResult cardShows(const Framebuffer& screen) const {
    // Checked first, as the loop reads up to the last row and a card never taken may have no such
    // buffer.
    if (card_.memory.size() < 5184u * 800) return ::testing::AssertionFailure() << "no buffer";
    const auto values = palettePixels(kXrgb8888);
    for (int y = 0; y < 800; ++y) {
      for (int x = 0; x < 1280; ++x) {
        std::uint32_t value = 0;
        std::memcpy(&value, card_.memory.data() + static_cast<std::size_t>(y) * 5184 + x * 4, 4);
        // All four bytes must agree. Output pixel (3, 5) lies at byte 5 * 5184 + 12 = 25932 and
        // must have the colour of screen pixel (1, 1).
        if (value != values[screen.at(x / 2, y / 4)]) {
          return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // The guard's state in the middle of an entry: something drawn, two cells lit.
  void drawSomething() {
    for (int x = 100; x < 400; ++x) graphics_.set(x, 50, 14);
    for (int y = 120; y < 128; ++y) {
      for (int x = 200; x < 216; ++x) graphics_.set(x, y, 4);
    }
  }
  ScreenView graphicsView() const { return {VideoMode::Graphics, graphics_, text_}; }

  Log log_;
  Log told_;
  QuietVt vt_;
  FakeKmsLayout card_;
  int looks_ = 0;
  int keys_[2] = {-1, -1};
  int events_[2] = {-1, -1};
  Framebuffer graphics_;
  TextScreen text_;
};

TEST_F(CardSwitchingDisplayTest, NoCardIsTakenBeforeItHasAConnectedMonitorWithModes) {
  struct Case {
    const char* name;
    bool connected;
    bool modes;
  };
  const Case cases[] = {{"no monitor connected", false, true},
                        {"a monitor connected but no modes yet", true, false}};
  for (const Case& test_case : cases) {
    card_.connectors[30].connected = test_case.connected;
    if (!test_case.modes) card_.connectors[30].modes.clear();
    auto text = std::make_unique<TextStandIn>(log_, keys_[0]);
    // Taken before the display becomes the owner; it is good only as long as the display keeps the
    // text rendering, which this test expects to the end.
    TextStandIn* shown_on = text.get();
    CardSwitchingDisplay display(options(std::move(text)));
    drawSomething();
    display.present(graphicsView());
    for (int round = 0; round < 3; ++round) {
      event('d');
      // No key was typed, so only the device event can make the wait point readable: it has to
      // cover the events as well as the terminal.
      EXPECT_TRUE(readable(display.inputWaitPoint().fd)) << test_case.name << ": the wait wakes";
      EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None) << test_case.name;
      display.present(graphicsView());
    }
    EXPECT_EQ(looks_, 3) << test_case.name << ": one look an event";
    EXPECT_FALSE(cardTaken()) << test_case.name;
    EXPECT_TRUE(display.watching()) << test_case.name;
    // One present before the loop and one in each of the three rounds.
    EXPECT_EQ(shown_on->presents, 4) << test_case.name << ": the text rendering goes on";
    // Three looks fail for the same reason, and the reason is told only the first time.
    EXPECT_EQ(told_, Log{"console: /dev/dri/card0: no connected monitor; not yet on a card"})
        << test_case.name << ": why, once";
    reset();
  }
}

TEST_F(CardSwitchingDisplayTest, OnlyADisplayDevicesEventLooksAndNotBeforeTheFirstPicture) {
  card_.connectors[30].connected = true;
  CardSwitchingDisplay display(options(std::make_unique<TextStandIn>(log_, keys_[0])));
  // Sent before anything was presented. An event of another device must be read from the pipe, yet
  // cause no look.
  event('o');
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None);
  EXPECT_FALSE(readable(events_[0])) << "taken, or the wait would wake for ever";
  event('d');
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None);
  EXPECT_EQ(looks_, 0) << "no screen to move yet";
  display.present(graphicsView());  // the event that came before it is looked at now
  EXPECT_EQ(looks_, 1);
  EXPECT_TRUE(cardTaken());
}

TEST_F(CardSwitchingDisplayTest, ACardReadyLaterShowsTheScreenInPlaceWithTheKeysTyped) {
  struct Case {
    const char* name;
    VideoMode mode;
  };
  for (const Case& test_case : {Case{"the graphics mode", VideoMode::Graphics},
                                Case{"the start mode", VideoMode::Start}}) {
    auto text = std::make_unique<TextStandIn>(log_, keys_[0]);
    TextStandIn* text_rendering = text.get();
    CardSwitchingDisplay display(options(std::move(text)));
    drawSomething();
    text_.paintCell(3, 5, 'X', 14);
    const ScreenView view{test_case.mode, graphics_, text_};
    display.enterMode(test_case.mode);
    display.present(view);
    // Drawn before the move, so that the card is compared with the screen as it stood and not with
    // anything changed later.
    const Framebuffer before = pixelsOf(view);
    // Keys: one the text rendering has read, one still in the terminal.
    text_rendering->keys.push_back({'A', 0x1e});
    type("B");
    event('d');  // the card is there, its monitor not yet
    EXPECT_EQ(display.nextInput(InputWait::Poll).key, (PcKey{'A', 0x1e}));
    card_.connectors[30].connected = true;
    // This key exists only inside the text rendering, which the next event ends: it is lost unless
    // the switching display collects it first.
    text_rendering->keys.push_back({'C', 0x2e});
    event('d');
    const InputEvent kept = display.nextInput(InputWait::Poll);
    EXPECT_EQ(kept.kind, InputKind::Key) << test_case.name;
    EXPECT_EQ(kept.key.character, 'C') << test_case.name << ": read by the text rendering, kept";
    EXPECT_TRUE(cardShows(before)) << test_case.name;
    // The text rendering ends first and only then is the console display opened, so the two do not
    // hold the terminal together.
    EXPECT_EQ(log_, (Log{"text rendering ended", "console display opened"})) << test_case.name;
    EXPECT_FALSE(display.watching()) << test_case.name;
    // Typed before C was queued but given after it, because C had already been read from the
    // terminal.
    EXPECT_EQ(display.nextInput(InputWait::Poll).key.character, 'B')
        << test_case.name << ": the key still in the terminal, on the card's display";
    ASSERT_FALSE(told_.empty());
    EXPECT_EQ(told_.back(), "console: a card is ready: the picture moved there from the text rendering")
        << test_case.name;
    // The run goes on there.
    if (test_case.mode == VideoMode::Graphics) {
      // The change goes to the source the mode shows, pixels or characters; a card that only held
      // a copy of the old picture would fail the next check.
      graphics_.set(600, 190, 15);
    } else {
      text_.paintCell(20, 70, 'Y', 15);
    }
    display.present(view);
    EXPECT_TRUE(cardShows(pixelsOf(view))) << test_case.name;
    reset();
  }
}

TEST_F(CardSwitchingDisplayTest, FromAFramebufferDeviceTheCardTakesOverTheExactPicture) {
  std::vector<std::uint8_t> framebuffer_memory;
  auto console = openConsole(std::make_unique<FramebufferStandIn>(log_, framebuffer_memory));
  // Stops here if opening gave an error text, as std::get<0> would then throw.
  ASSERT_EQ(console.index(), 0u);
  // Saved before the move below, which leaves the variant's pointer empty.
  ConsoleDisplay* on_framebuffer = std::get<0>(console).get();
  CardSwitchingDisplay display(options(std::move(std::get<0>(console)), on_framebuffer));
  drawSomething();
  display.present(graphicsView());
  card_.connectors[30].connected = true;
  event('d');
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None);
  EXPECT_TRUE(cardShows(graphics_));
  // Neither "console display opened" nor an end of the text rendering may appear: the open display
  // changes its scanout and is not replaced.
  EXPECT_EQ(log_, Log{"framebuffer device given back"}) << "the same display goes on";
  EXPECT_FALSE(display.watching());
  type("Q");
  EXPECT_EQ(display.nextInput(InputWait::Poll).key.character, 'Q');
}

TEST_F(CardSwitchingDisplayTest, AConsoleDisplayThatCannotOpenLeavesTheTextRenderingAndSaysWhy) {
  // The card itself can be taken; it is the opening of the console display that fails, after the
  // text rendering has already ended. The log must therefore show a new text rendering as the
  // third step.
  vt_.in_front = false;
  card_.connectors[30].connected = true;
  CardSwitchingDisplay display(options(std::make_unique<TextStandIn>(log_, keys_[0])));
  display.present(graphicsView());
  event('d');
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None);
  EXPECT_EQ(log_, (Log{"text rendering ended", "console display opened", "text rendering opened"}));
  EXPECT_EQ(told_, Log{"console: the terminal is not the one the monitor shows; the terminal "
                       "display again"});
  // Unlike a missing monitor, this failure ends the watch, so later events cause no further
  // attempts.
  EXPECT_FALSE(display.watching()) << "no card will be shown from this terminal";
}

}  // namespace
}  // namespace vesto
