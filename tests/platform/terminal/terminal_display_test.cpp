// The terminal display on a pseudo-terminal: the bytes each call sends (modes, synchronized
// presents of the changed cells only, the bell), the keys it reads, a pause that keeps reading,
// the settings given back, and the error output held until after the last frame.
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/interrupt_gate.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

// Only ESC and BEL are spelled out, as \e and \a; other bytes pass through unchanged. ESC [ 0 m
// comes back as the five characters \e[0m, so one sent byte can count as two, and positions and
// lengths taken from the result belong to the spelled text.
std::string visible(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) {
    if (byte == '\x1b') {
      text += "\\e";
    } else if (byte == '\a') {
      text += "\\a";
    } else {
      text += byte;
    }
  }
  return text;
}

// The display under test holds the slave end as its terminal, while the test sits at the master
// end: what the display writes is read there by received(), and what type() writes there arrives
// as keys.
class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 80 by 25 is exactly the size of the frame, so unless a test resizes the terminal, frame row
    // 1, column 1 is also the terminal's row 1, column 1.
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(::tcgetattr(slave_, &as_it_was_), 0);
    // The gate is one object for the whole process, so an interrupt left pending by one test would
    // show up in the next; it is cleared here and again in TearDown.
    InterruptGate::instance().resetForTesting();
  }
  void TearDown() override {
    // The display goes first, while the descriptors it was given are still open.
    display_.reset();
    if (errors_ >= 0) ::close(errors_);
    ::close(slave_);
    ::close(master_);
    InterruptGate::instance().resetForTesting();
  }

  // Opens a display on the slave end and keeps it in display_. The reference holds only until
  // display_ is reset or open is called again. Without traits the terminal counts as one not
  // known, so no synchronized-output marks are expected.
  TerminalDisplay& open(bool hold_errors = false, const TerminalTraits& traits = {}) {
    // A second descriptor of the same terminal stands in for the error output.
    errors_ = hold_errors ? ::open(::ttyname(slave_), O_WRONLY | O_NOCTTY) : ::open("/dev/null", O_WRONLY);
    auto opened = TerminalDisplay::open({.input_fd = slave_,
                                         .output_fd = slave_,
                                         .error_fd = errors_,
                                         .traits = traits,
                                         .term = "xterm"});
    // The message is recorded first because std::get on the next line throws when the variant
    // holds the string, which ends the test there.
    if (auto* problem = std::get_if<std::string>(&opened)) ADD_FAILURE() << *problem;
    display_ = std::move(std::get<std::unique_ptr<TerminalDisplay>>(opened));
    return *display_;
  }

  // What the terminal received so far.
  std::string received() {
    // Collects until 100 ms pass with nothing to read, so an empty result means silence for that
    // long. The bytes are consumed: a second call returns only what came after the first, and
    // tests use a bare call to drop output they do not want to check.
    std::string bytes;
    for (;;) {
      pollfd readable{.fd = master_, .events = POLLIN, .revents = 0};
      if (::poll(&readable, 1, 100) <= 0) return bytes;
      char buffer[8192];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // While the terminal still echoes, typed bytes also come back through received(). The assertion
  // leaves only this helper, not the test that called it.
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  ScreenView graphicsView() const { return {VideoMode::Graphics, pixels_, text_}; }

  int master_ = -1, slave_ = -1, errors_ = -1;
  termios as_it_was_{};
  std::unique_ptr<TerminalDisplay> display_;
  Framebuffer pixels_;
  TextScreen text_;
};

TEST_F(TerminalDisplayTest, NothingChangesBeforeTheFirstModeChange) {
  open();
  EXPECT_EQ(received(), "");
  ScreenView start{VideoMode::Start, pixels_, text_};
  text_.clear();
  display_->present(start);
  EXPECT_EQ(received(), "") << "a blank start mode leaves the terminal as it was";
}

// Between synchronized-output marks only where the terminal has them.
TEST_F(TerminalDisplayTest, PresentsSendTheChangedCells) {
  // The marks are written as visible() spells them, with \e for ESC, and are empty where none may
  // be sent.
  struct Case {
    TerminalTraits traits;
    const char* begin;
    const char* end;
    const char* what;
  };
  const Case cases[] = {
      {{.sequences = sequencesOf(FrontTerminal::Kitty)}, "\\e[?2026h", "\\e[?2026l", "kitty"},
      {{.sequences = sequencesOf(FrontTerminal::Xterm)}, "", "", "xterm, which has no mode 2026"},
      {{}, "", "", "a terminal not known"},
  };
  for (const Case& c : cases) {
    TerminalDisplay& display = open(false, c.traits);
    display.enterMode(VideoMode::Graphics);
    EXPECT_EQ(received(), "") << c.what << ": the screen is taken with the first frame";
    display.present(graphicsView());
    const std::string first = visible(received());
    // In order: alternate screen, cursor hidden, automatic wrap off, then the opening mark if
    // there is one. The text stops after \e[0 so that the check does not depend on how the first
    // colour sequence goes on.
    const std::string taken = std::string("\\e[?1049h\\e[?25l\\e[?7l") + c.begin + "\\e[0";
    EXPECT_EQ(first.substr(0, taken.size()), taken) << c.what;
    // With an empty end mark this compares two empty strings, as substr may start exactly at the
    // end of the text.
    EXPECT_EQ(first.substr(first.size() - std::strlen(c.end)), c.end) << c.what;

    display.present(graphicsView());
    EXPECT_EQ(received(), "") << c.what << ": an unchanged screen sends nothing";

    GraphicsCells(pixels_).paintCell(5, 3, 'H', 15);
    display.present(graphicsView());
    // Only the one changed cell is sent: move to row 5, column 3, set the colour, write the
    // letter. Colour 15 is the bright form of 7, hence 90 + 7 = 97.
    EXPECT_EQ(visible(received()), std::string(c.begin) + "\\e[5;3H\\e[97mH" + c.end) << c.what;
    // The pixels are shared by the cases, so the cell is blanked for the next one. The old display
    // is then closed and anything it wrote on closing is read away, or it would be taken for
    // output of the next case.
    GraphicsCells(pixels_).paintCell(5, 3, ' ', 0);
    display_.reset();
    received();
  }
}

TEST_F(TerminalDisplayTest, TheScreenStandsInTheMiddleAndIsCentredAgainAfterAResize) {
  // Setting the size at the master end changes what the slave end reports, which is the end the
  // display asks.
  auto resize = [this](int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  };
  resize(101, 30);
  TerminalDisplay& display = open();
  display.enterMode(VideoMode::Graphics);
  GraphicsCells cells(pixels_);
  cells.paintCell(1, 1, 'V', 14);
  cells.paintCell(25, 80, 'Z', 15);
  display.present(graphicsView());
  std::string bytes = received();
  // The margins are halves rounded down: (101 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows.
  // The model counts from 0 and paintCell from 1, so frame cell 1,1 is at 2,10 and cell 25,80 at 2
  // + 24 = 26, 10 + 79 = 89.
  testing::ModelTerminal before(101, 30, TerminalTraits{});
  before.play(bytes);
  EXPECT_EQ(testing::describeCell(before.at(2, 10)), testing::describeCell({U'V', 14, 0}));
  EXPECT_EQ(testing::describeCell(before.at(26, 89)), testing::describeCell({U'Z', 15, 0}));
  EXPECT_EQ(testing::describeCell(before.at(1, 10)), testing::describeCell(TermCell{}))
      << "above the screen the terminal's own background";
  EXPECT_EQ(testing::describeCell(before.at(2, 90)), testing::describeCell(TermCell{}))
      << "right of the screen too";

  // The test process does not have this terminal as its controlling one, so the kernel's size
  // signal does not reach it; raise delivers it, and returns only after a handler has run.
  resize(121, 40);
  ::raise(SIGWINCH);
  display.present(graphicsView());
  // The new bytes are added to the old ones and the whole run is replayed on a larger model. The
  // first frame lands at the old margins there too, so the check at 2,10 fails unless the second
  // present clears it. The new margins are (121 - 80) / 2 = 20 and (40 - 25) / 2 = 7.
  bytes += received();
  testing::ModelTerminal after(121, 40, TerminalTraits{});
  after.play(bytes);
  EXPECT_EQ(testing::describeCell(after.at(7, 20)), testing::describeCell({U'V', 14, 0}));
  EXPECT_EQ(testing::describeCell(after.at(31, 99)), testing::describeCell({U'Z', 15, 0}));
  EXPECT_EQ(testing::describeCell(after.at(2, 10)), testing::describeCell(TermCell{}))
      << "where the screen stood before, the terminal's own background";
  EXPECT_EQ(after.problems(), std::vector<std::string>{});
}

// A terminal without an alternate screen (the console) keeps what the run drew on its one
// screen: nothing of the frame may stay there, wherever in the terminal it stood.
TEST_F(TerminalDisplayTest, AFailureExitOnALargerTerminalLeavesNothingOfTheFrame) {
  winsize size{};
  size.ws_col = 101;
  size.ws_row = 30;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  TerminalDisplay& display = open();
  display.enterMode(VideoMode::Graphics);
  // One letter in each row, so that a single row missed by the erasing shows up.
  for (int row = 1; row <= kTextRows; ++row) GraphicsCells(pixels_).paintCell(row, 40, 'P', 15);
  display.present(graphicsView());
  display.endRun(RunEnd::Exit, graphicsView());
  testing::ModelTerminal one_screen(101, 30, TerminalTraits{});
  // Nothing was read before, so frame and ending are played together. The loop looks at every cell
  // of the terminal, not just the centred area, and so also finds a letter left at a wrong offset.
  one_screen.play(received());
  for (int row = 0; row < 30; ++row) {
    for (int column = 0; column < 101; ++column) {
      EXPECT_NE(one_screen.at(row, column).symbol, U'P') << "row " << row << ", column " << column;
    }
  }
}

TEST_F(TerminalDisplayTest, TheBellIsTheTerminalsBell) {
  // The comparison is exact: ringing in the start mode must not bring any mode change or frame
  // with it.
  open().bell();
  EXPECT_EQ(received(), "\a");
}

TEST_F(TerminalDisplayTest, TheGraphicsModeReadsKeysRawAndTheEndGivesTheSettingsBack) {
  TerminalDisplay& display = open();
  display.enterMode(VideoMode::Graphics);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  // Without ISIG, Ctrl-C arrives as byte 3 instead of raising a signal, and nextInput can report
  // it in its place among the keys.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0U);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0U) << "no flow control, Enter stays 13";
  // The alternate screen is entered with the first frame only, so without this present there would
  // be none to leave at the end.
  display.present(graphicsView());
  display.endRun(RunEnd::Exit, graphicsView());
  // Read while the display still exists, so it is endRun that must restore the settings, not the
  // destructor.
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, as_it_was_.c_lflag);
  EXPECT_EQ(after.c_iflag, as_it_was_.c_iflag);
  EXPECT_EQ(after.c_oflag, as_it_was_.c_oflag);
  const std::string bytes = received();
  EXPECT_NE(bytes.find("\x1b[?1049l"), std::string::npos) << "the alternate screen is left";
}

TEST_F(TerminalDisplayTest, KeysAreDecodedAndAPollAnswersAtOnce) {
  TerminalDisplay& display = open();
  display.enterMode(VideoMode::Graphics);
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None);
  // Five bytes that make three events: the letter, the three-byte sequence of the Up arrow, and
  // Ctrl-C. A PcKey pairs the character with the PC scan code, and the arrow has 0 for its
  // character.
  type("a\x1b[A\x03");
  const InputEvent letter = display.nextInput(InputWait::Block);
  EXPECT_EQ(letter.kind, InputKind::Key);
  EXPECT_EQ(letter.key, (PcKey{'a', 30}));
  EXPECT_EQ(display.nextInput(InputWait::Block).key, (PcKey{0, 72}));
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::Interrupt);
  // ESC also begins the arrow's sequence, so the key can be told only once no further byte has
  // followed.
  type("\x1b");
  const InputEvent escape = display.nextInput(InputWait::Block);
  EXPECT_EQ(escape.key, (PcKey{27, 1})) << "a lone Escape, after its wait";
}

TEST_F(TerminalDisplayTest, APauseKeepsReadingKeysAndRaisesCtrlCAtOnce) {
  TerminalDisplay& display = open();
  display.enterMode(VideoMode::Graphics);
  // The y is no hexadecimal digit, so the escape ends at 03; a letter from a to f there would
  // become part of it.
  type("x\x03y");
  display.pause(std::chrono::seconds(10));  // ends early: the interrupt is to be handled now
  EXPECT_TRUE(InterruptGate::instance().pending());
  // The interrupt went to the gate and takes no place in the key queue: x, read during the pause,
  // is followed directly by y, not by an Interrupt event.
  EXPECT_EQ(display.nextInput(InputWait::Poll).key, (PcKey{'x', 45})) << "keys before it stay";
  EXPECT_EQ(display.nextInput(InputWait::Poll).key, (PcKey{'y', 21}));
}

TEST_F(TerminalDisplayTest, TheStartModeIsRawOnlyWhileItWaits) {
  TerminalDisplay& display = open();
  // Typed while the terminal still gathers whole lines, so the key is already waiting when the
  // display goes raw. A switch that threw away pending input would lose it, and the blocking read
  // would not return.
  type("k");
  EXPECT_EQ(display.nextInput(InputWait::Block).key, (PcKey{'k', 37}))
      << "one key, without Enter, in the start mode too";
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, as_it_was_.c_lflag) << "between waits the terminal is as it was";
}

// The graphics mode in force at the end (a failure exit) takes its frame with it, erased row by
// row where it was drawn, which a terminal without an alternate screen needs and which scrolls
// nothing into a scrollback; the error output comes after, on the normal screen.
TEST_F(TerminalDisplayTest, AFailureExitErasesTheFrameAndThenWritesTheErrorOutput) {
  TerminalDisplay& display = open(/*hold_errors=*/true);
  display.enterMode(VideoMode::Graphics);
  GraphicsCells(pixels_).paintCell(1, 1, 'Z', 15);
  display.present(graphicsView());
  // Drops the first frame, which holds the Z, so that the search for Z below sees only what the
  // ending wrote. The report itself has no capital Z.
  received();
  const std::string report = "probe: The 'open' function bombed! : Permission denied\n";
  // Written to the same descriptor number that was handed over as error_fd, the way the program's
  // own error output would be.
  ASSERT_EQ(::write(errors_, report.data(), report.size()), static_cast<ssize_t>(report.size()));
  EXPECT_EQ(received(), "") << "nothing lands on the alternate screen";
  display.endRun(RunEnd::Exit, graphicsView());
  const std::string bytes = received();
  EXPECT_EQ(bytes.find('Z'), std::string::npos) << "the frame is not written again";
  std::string erased = "\x1b[0m";
  // On a terminal of 80 by 25 the frame starts at row 1, so the rows are 1 to kTextRows. The
  // colour reset stands in front because many terminals erase with the current background.
  for (int row = 1; row <= kTextRows; ++row) erased += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  const std::size_t erase = bytes.find(erased + "\x1b[H");
  const std::size_t leave = bytes.find("\x1b[?1049l");
  // Searched without the line end, which the terminal's output processing may turn into CR LF.
  const std::size_t text = bytes.find("The 'open' function bombed!");
  ASSERT_NE(erase, std::string::npos) << "every row of the frame erased";
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(erase, leave);
  EXPECT_LT(leave, text) << "the report is written after leaving the alternate screen";
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "no clear of the whole screen";
}

TEST_F(TerminalDisplayTest, ATerminalOfZeroSizeCountsAsLargeEnough) {
  // All zero, as a pseudo-terminal reports when nobody has set its size. It replaces the 80 by 25
  // of SetUp before the display is opened.
  winsize none{};
  ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &none), 0);
  TerminalDisplay& display = open();
  display.enterMode(VideoMode::Graphics);
  display.present(graphicsView());
  EXPECT_NE(received().find("\x1b[2J"), std::string::npos)
      << "a terminal that reports no size is drawn on, not waited for";
}

// Needs no fixture: a pipe gives two valid descriptors that are not terminals, and open must
// answer with the message instead of a display.
TEST(TerminalDisplayOpen, NoTerminalIsAOneLineMessage) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  auto opened = TerminalDisplay::open(
      {.input_fd = ends[0], .output_fd = ends[1], .error_fd = 2, .traits = {}, .term = ""});
  ::close(ends[0]);
  ::close(ends[1]);
  // An assertion rather than an expectation, since std::get below would throw if a display had
  // come back.
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened),
            "VESTO_VIDEO: terminal: standard input and output must be a terminal");
}

}  // namespace
}  // namespace vesto
