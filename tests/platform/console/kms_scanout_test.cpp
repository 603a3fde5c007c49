// Taking a KMS card on a card in memory: which connector, mode and CRTC the scanout picks, the
// buffer it shows, what it reports as changed, and the order it gives everything back in, after
// a run and after a failure at each step.
#include "platform/console/kms_scanout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_kms_card.h"
#include "platform/console/console_picture.h"

namespace vesto {
namespace {

using Log = std::vector<std::string>;

// Runs the KMS scanout against a card in memory and judges it mainly by the order of the calls in
// the card's log. A test changes a one-monitor layout, passes it through takeFrom, and gets a
// variant: index 0 holds the scanout, index 1 the reason for refusing. The fake card keeps a
// reference to the layout, so the layout has to be declared before the variant and outlive it;
// log, pixels and reported areas can then be read after the card is closed. Tests that look at the
// giving back clear the log after taking, or compare just its tail.
std::variant<std::unique_ptr<KmsScanout>, std::string> takeFrom(FakeKmsLayout& layout) {
  return KmsScanout::take(std::make_unique<FakeKmsCard>(layout), "/dev/dri/card0");
}

// The log of a successful taking on the one-monitor layout. Connector, encoder and CRTC lookups
// and the question about dumb buffers are not logged by the fake, so they are absent here. 77 and
// 40 are the buffer handle and framebuffer id that the fake hands out. The setCrtc entry stands at
// index 5, which the test of the monitor's choice relies on.
const Log kTaken = {
    "setMaster",          "resources", "createDumb 1280x800", "addFramebuffer of 77", "map",
    "setCrtc 10 fb 40 at 0,0 connectors 30 mode 1280x800",    "dirty 40",
};

TEST(KmsScanout, ShowsOneBlackDumbBufferInTheMonitorsPreferredMode) {
  FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
  // The smaller mode goes in front of the preferred one, so a scanout that simply took the first
  // mode would show 1024 x 768 and fail.
  layout.connectors[30].modes.insert(layout.connectors[30].modes.begin(), testMode(1024, 768, false));
  auto taken = takeFrom(layout);
  ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
  const ScanoutSurface& surface = std::get<0>(taken)->surface();
  EXPECT_EQ(layout.log, kTaken);
  EXPECT_EQ(surface.width, 1280);
  EXPECT_EQ(surface.height, 800);
  // The fake pads its rows by 64 bytes, so the pitch is 5184 and not 5120.
  EXPECT_EQ(surface.pitch, 1280u * 4 + 64);
  EXPECT_EQ(surface.format, kXrgb8888);
  EXPECT_EQ(surface.pixels, layout.memory.data());
  // Black where the mode shows; the rows' padding is the card's own.
  for (std::size_t row = 0; row < 800; ++row) {
    for (std::size_t byte = 0; byte < surface.pitch; ++byte) {
      // The fake fills the buffer with 0xEE on mapping, so zeros in the first 5120 bytes of a row
      // come from the scanout, and the 64 bytes of padding show whether it wrote too far.
      ASSERT_EQ(layout.memory[row * surface.pitch + byte], byte < 1280 * 4 ? 0 : 0xEE);
    }
  }
  // Taking reports the black screen once by itself, without a flush from the caller. The clip's x2
  // and y2 lie one past the last pixel, hence the full width and height.
  ASSERT_EQ(layout.dirty_clips.size(), 1u);
  EXPECT_EQ(layout.dirty_clips[0][0].x2, 1280);
  EXPECT_EQ(layout.dirty_clips[0][0].y2, 800);
}

TEST(KmsScanout, GivesBackTheCrtcAsItWasThenTheBufferThenTheMaster) {
  FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
  auto taken = takeFrom(layout);
  ASSERT_EQ(taken.index(), 0u);
  layout.log.clear();
  std::get<0>(taken)->giveBack();
  // The old framebuffer 5 goes back on the CRTC first, while the card is still master, as setting
  // a mode requires it. Removing framebuffer 40 while it was still shown would make the kernel
  // turn the CRTC off. The final close shows that giveBack itself lets go of the card and does not
  // leave that to the destructor.
  EXPECT_EQ(layout.log, (Log{"setCrtc 10 fb 5 at 0,0 connectors 30 mode 1280x800", "unmap",
                             "removeFramebuffer 40", "destroyDumb 77", "dropMaster", "close"}));
  // Neither a second giveBack nor the destructor after it may call the card, which is already
  // closed.
  layout.log.clear();
  std::get<0>(taken)->giveBack();
  std::get<0>(taken).reset();
  EXPECT_EQ(layout.log, Log{}) << "given back once only";
}

TEST(KmsScanout, ACrtcThatWasOffIsTurnedOffAgain) {
  FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
  // With no current encoder the CRTC comes from encoder 20's mask 0b11: bit 0 is set, and it
  // stands for the first entry of the resources, CRTC 10.
  layout.connectors[30].encoder_id = 0;  // nothing drives the monitor: the first CRTC it can use
  layout.crtcs[10] = {10, 0, 0, 0, false, {}};
  auto taken = takeFrom(layout);
  ASSERT_EQ(taken.index(), 0u);
  layout.log.clear();
  std::get<0>(taken).reset();  // the destructor gives back too
  // Framebuffer 0, no connectors and no mode is how a CRTC is switched off. Putting back a mode
  // here would leave on a display that was off before.
  EXPECT_EQ(layout.log.front(), "setCrtc 10 fb 0 at 0,0 connectors mode none");
  EXPECT_EQ(layout.log.back(), "close");
}

TEST(KmsScanout, PicksTheConnectedMonitorTheConsoleIsOn) {
  FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
  // Before it: a disconnected connector, and a connected one that nothing drives (its encoder
  // can only use the second CRTC).
  layout.resources.connectors = {31, 32, 30};
  layout.connectors[31] = {31, false, 0, {21}, {testMode(1920, 1080, true)}};
  layout.connectors[32] = {32, true, 0, {21}, {testMode(1024, 768, true)}};
  // Mask 0b10 has just bit 1 set. The bits count positions in the resources' list of CRTCs and are
  // not ids, so it means the second entry, CRTC 11.
  layout.encoders[21] = {21, 0, 0b10};
  auto taken = takeFrom(layout);
  ASSERT_EQ(taken.index(), 0u);
  EXPECT_EQ(layout.log[5], "setCrtc 10 fb 40 at 0,0 connectors 30 mode 1280x800");

  // Without the monitor the console is on: the first connected one, on the CRTC its encoder may use.
  FakeKmsLayout other = layout;
  // The copy brings along the log of the first taking; without clearing it, index 5 would still be
  // the first card's setCrtc.
  other.log.clear();
  other.resources.connectors = {31, 32};
  auto second = takeFrom(other);
  ASSERT_EQ(second.index(), 0u);
  EXPECT_EQ(other.log[5], "setCrtc 11 fb 40 at 0,0 connectors 32 mode 1024x768");
}

TEST(KmsScanout, AChangeIsReportedUntilTheCardSaysItNeedsNoTelling) {
  FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
  auto taken = takeFrom(layout);
  ASSERT_EQ(taken.index(), 0u);
  KmsScanout& scanout = *std::get<0>(taken);
  // A PixelRect includes its last column and row, so -1 as the last one means an empty area. A
  // clip excludes its end: 25 and 19 become 26 and 20.
  scanout.flush({{20, 12, 25, 19}, {0, 0, -1, -1}});
  // One report came from the taking and one from this flush.
  ASSERT_EQ(layout.dirty_clips.size(), 2u);
  ASSERT_EQ(layout.dirty_clips[1].size(), 1u) << "an empty area is left out";
  const drmModeClip clip = layout.dirty_clips[1][0];
  EXPECT_EQ((std::vector<int>{clip.x1, clip.y1, clip.x2, clip.y2}), (std::vector<int>{20, 12, 26, 20}));
  // The first flush after this still reports and gets ENOSYS; the second must stay silent. That
  // makes three reports in all, where a scanout that kept trying would make four.
  layout.dirty_answer = ENOSYS;
  scanout.flush({{0, 0, 1, 1}});
  scanout.flush({{0, 0, 1, 1}});
  EXPECT_EQ(layout.dirty_clips.size(), 3u);
}

// One step of the taking that is made to fail. failing_call has to equal the first word of the
// fake's log entry, since it both triggers the failure and finds its place in the log.
struct FailureCase {
  const char* failing_call;
  const char* message;
  Log given_back;  // after the failing call
};

// The lists grow with the steps: what succeeded before is undone in reverse, and the failing step
// itself is not. A failed setMaster is thus followed by no dropMaster, and a failed setCrtc by no
// attempt to restore the CRTC.
TEST(KmsScanout, AFailureAtEachStepSaysWhyAndGivesBackWhatWasTaken) {
  const FailureCase cases[] = {
      {"setMaster",
       "/dev/dri/card0: cannot become the DRM master (Device or resource busy): another program "
       "holds the display",
       {"close"}},
      {"resources", "/dev/dri/card0: cannot read the card's resources: Device or resource busy",
       {"dropMaster", "close"}},
      {"createDumb",
       "/dev/dri/card0: cannot make a dumb buffer of 1280 x 800: Device or resource busy",
       {"dropMaster", "close"}},
      {"addFramebuffer",
       "/dev/dri/card0: cannot make a framebuffer of the dumb buffer: Device or resource busy",
       {"destroyDumb 77", "dropMaster", "close"}},
      {"map", "/dev/dri/card0: cannot map the dumb buffer: Device or resource busy",
       {"removeFramebuffer 40", "destroyDumb 77", "dropMaster", "close"}},
      {"setCrtc", "/dev/dri/card0: cannot show the mode 1280x800: Device or resource busy",
       {"unmap", "removeFramebuffer 40", "destroyDumb 77", "dropMaster", "close"}},
  };
  for (const FailureCase& test_case : cases) {
    SCOPED_TRACE(test_case.failing_call);
    FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
    layout.failing_call = test_case.failing_call;
    layout.failure = EBUSY;
    auto taken = takeFrom(layout);
    ASSERT_EQ(taken.index(), 1u);
    EXPECT_EQ(std::get<std::string>(taken), test_case.message);
    std::size_t failed_at = 0;
    // rfind with position 0 tests for a prefix, which is needed because entries such as createDumb
    // carry their arguments after the name.
    while (failed_at < layout.log.size() &&
           layout.log[failed_at].rfind(test_case.failing_call, 0) != 0) {
      ++failed_at;
    }
    // Without this the range below would start beyond the end of the log if the call had not been
    // made.
    ASSERT_LT(failed_at, layout.log.size());
    EXPECT_EQ(Log(layout.log.begin() + static_cast<std::ptrdiff_t>(failed_at) + 1, layout.log.end()),
              test_case.given_back);
  }
}

TEST(KmsScanout, ACardItCannotUseSaysWhy) {
  struct Case {
    const char* name;
    void (*spoil)(FakeKmsLayout&);
    const char* message;
  };
  const Case cases[] = {
      {"no dumb buffers", [](FakeKmsLayout& layout) { layout.dumb_buffers = false; },
       "/dev/dri/card0: the driver has no dumb buffers"},
      {"no monitor", [](FakeKmsLayout& layout) { layout.connectors[30].connected = false; },
       "/dev/dri/card0: no connected monitor"},
      {"a monitor without modes", [](FakeKmsLayout& layout) { layout.connectors[30].modes.clear(); },
       "/dev/dri/card0: no connected monitor"},
      {"a mode too small",
       [](FakeKmsLayout& layout) { layout.connectors[30].modes = {testMode(320, 240, true)}; },
       "/dev/dri/card0: the monitor's mode 320x240 is smaller than 640 x 200"},
      {"no CRTC for the encoder",
       [](FakeKmsLayout& layout) {
         // Both ways to a CRTC are closed: no encoder drives the connector now, and the one it
         // could use has an empty mask.
         layout.connectors[30].encoder_id = 0;
         layout.encoders[20].possible_crtcs = 0;
       },
       "/dev/dri/card0: no display controller (CRTC) can drive the monitor"},
  };
  for (const Case& test_case : cases) {
    FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
    test_case.spoil(layout);
    auto taken = takeFrom(layout);
    ASSERT_EQ(taken.index(), 1u) << test_case.name;
    EXPECT_EQ(std::get<std::string>(taken), test_case.message) << test_case.name;
    // The master is given up in all of these cases, the missing dumb buffers included, so the card
    // is examined after it has been mastered.
    EXPECT_EQ(Log(layout.log.end() - 2, layout.log.end()), (Log{"dropMaster", "close"}))
        << test_case.name;
  }
}

// The driver's answers, each one hostile in turn on a monitor of 1280 x 800: a mode beyond any
// display's, or a dumb buffer whose rows or size cannot hold it, refuses the card before the buffer
// is shown or mapped, and gives back what was taken; a buffer that holds it is mapped at the size
// the driver gave, and the whole picture painted into it touches nothing past the mapping.
TEST(KmsScanout, TheDriversSizesAreCheckedBeforeAPixelIsWritten) {
  struct Case {
    const char* name;
    void (*spoil)(FakeKmsLayout&);
    const char* message;  // empty: taken
    Log given_back;       // after the last call that succeeded, when refused
  };
  // The buffer exists by the time its sizes are checked, so it has to be destroyed, but there is
  // no framebuffer or mapping to undo yet.
  const Log kBufferGivenBack = {"destroyDumb 77", "dropMaster", "close"};
  const Case cases[] = {
      {"rows as long as the pixels, a size as large as the rows",
       [](FakeKmsLayout& layout) {
         // The tightest buffer that holds the mode: 5120 bytes a row and 5120 * 800 = 4096000
         // bytes in all, with nothing to spare.
         layout.dumb_pitch = 1280 * 4;
         layout.dumb_size = 1280 * 4 * 800;
       },
       "", {}},
      {"a size rounded up to whole pages",
       [](FakeKmsLayout& layout) { layout.dumb_size = (1280 * 4 + 64) * 800 + 4000; }, "", {}},
      {"rows shorter than the pixels",
       [](FakeKmsLayout& layout) { layout.dumb_pitch = 1280 * 4 - 4; },
       "/dev/dri/card0: the driver's dumb buffer cannot hold 1280 x 800 pixels: rows of 5116 bytes, "
       "too short for 1280 pixels of 4 bytes from pixel 0",
       kBufferGivenBack},
      {"rows of no bytes", [](FakeKmsLayout& layout) { layout.dumb_pitch = 0; },
       "/dev/dri/card0: the driver's dumb buffer cannot hold 1280 x 800 pixels: rows of 0 bytes, "
       "too short for 1280 pixels of 4 bytes from pixel 0",
       kBufferGivenBack},
      {"a size that ends inside the last row",
       [](FakeKmsLayout& layout) { layout.dumb_size = (1280 * 4 + 64) * 800 - 1; },
       "/dev/dri/card0: the driver's dumb buffer cannot hold 1280 x 800 pixels: 4147199 bytes of "
       "memory, too few for 800 rows of 5184 bytes from row 0",
       kBufferGivenBack},
      {"no size", [](FakeKmsLayout& layout) { layout.dumb_size = 0; },
       "/dev/dri/card0: the driver's dumb buffer cannot hold 1280 x 800 pixels: 0 bytes of memory, "
       "too few for 800 rows of 5184 bytes from row 0",
       kBufferGivenBack},
      {"the largest rows and size the driver can say",
       [](FakeKmsLayout& layout) {
         layout.dumb_pitch = 0xFFFFFFFF;
         layout.dumb_size = UINT64_MAX;
       },
       "/dev/dri/card0: the driver's dumb buffer cannot hold 1280 x 800 pixels: "
       "18446744073709551615 bytes of memory, more than any screen has",
       kBufferGivenBack},
      {"rows too long for the size",
       [](FakeKmsLayout& layout) {
         // The size has room for one such row and a single byte more. In 32 bits 800 * 0xFFFFFFFF
         // would wrap to 4294966496, which is less than the size and would pass, so the product
         // needs 64 bits.
         layout.dumb_pitch = 0xFFFFFFFF;
         layout.dumb_size = std::uint64_t{1} << 32;
       },
       "/dev/dri/card0: the driver's dumb buffer cannot hold 1280 x 800 pixels: 4294967296 bytes of "
       "memory, too few for 800 rows of 4294967295 bytes from row 0",
       kBufferGivenBack},
      {"a mode beyond any display's",
       [](FakeKmsLayout& layout) { layout.connectors[30].modes = {testMode(65535, 65535, true)}; },
       "/dev/dri/card0: the monitor's mode 65535x65535 is larger than any display's",
       {"dropMaster", "close"}},
      {"a mode whose name fills its field to the end",
       [](FakeKmsLayout& layout) {
         drmModeModeInfo mode = testMode(320, 240, true);
         // No terminating zero is left in the name, so the message has to stop at the field's
         // length by itself. The mode is too small on purpose, because that refusal quotes the
         // name, and a second copy follows it in the list, so reading on would show up as extra
         // characters.
         std::memset(mode.name, 'X', sizeof mode.name);
         layout.connectors[30].modes = {mode, mode};
       },
       "/dev/dri/card0: the monitor's mode XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX is smaller than 640 x 200",
       {"dropMaster", "close"}},
  };
  Framebuffer screen;
  screen.fill(15);  // white: every colour byte of each pixel written
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FakeKmsLayout layout = FakeKmsLayout::oneMonitor(1280, 800);
    test_case.spoil(layout);
    auto taken = takeFrom(layout);
    if (*test_case.message != '\0') {
      if (taken.index() != 1) {
        ADD_FAILURE() << "taken";
        continue;
      }
      EXPECT_EQ(std::get<std::string>(taken), test_case.message);
      const auto tail = static_cast<std::ptrdiff_t>(test_case.given_back.size());
      // Keeps the start of the tail from lying before the beginning of the log.
      ASSERT_GE(layout.log.size(), test_case.given_back.size());
      EXPECT_EQ(Log(layout.log.end() - tail, layout.log.end()), test_case.given_back);
      // The tail alone would not show a buffer that was mapped and unmapped before the refusal, so
      // the whole log is searched. The entry for addFramebuffer names its handle and is matched by
      // prefix.
      for (const std::string& call : layout.log) {
        EXPECT_NE(call, "map") << "nothing mapped";
        EXPECT_NE(call.rfind("addFramebuffer", 0), 0u) << "no framebuffer over the buffer";
      }
      continue;
    }
    ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
    const ScanoutSurface& surface = std::get<0>(taken)->surface();
    // Dereferencing dumb_size relies on each accepted case setting it, so a new case with an empty
    // message has to do the same. In the rounded-up case this is 4147200 + 4000 = 4151200 bytes,
    // and the slack at the end has to be mapped too.
    EXPECT_EQ(layout.mapped_bytes, *layout.dumb_size) << "the mapping is the size the driver gave";
    EXPECT_EQ(surface.pitch, layout.dumb_pitch.value_or(1280 * 4 + 64));
    const auto picture = consolePicture(surface.width, surface.height);
    ASSERT_TRUE(picture);
    paintScreenArea(screen, Framebuffer::kWholeScreen, *picture, surface);
    const auto last_row = static_cast<std::size_t>(picture->y + picture->height() - 1);
    const auto last_column = static_cast<std::size_t>(picture->x + picture->width() - 1);
    // The furthest pixel painted, checked to be white so that the guard test below is not passed
    // by a painting that stopped early.
    EXPECT_EQ(layout.memory[last_row * surface.pitch + last_column * 4], 0xFF)
        << "the picture's last pixel is white";
    EXPECT_FALSE(layout.guardTouched());
  }
}

}  // namespace
}  // namespace vesto
