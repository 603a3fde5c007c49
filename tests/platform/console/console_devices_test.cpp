// Finding the console's device, on a lookout whose clock and devices a script drives: a card
// taken at once, the framebuffer only where no card comes, and the wait for a card whose driver
// udev is still loading, which ends when udev has worked and gone quiet, or at the bound.
#include "platform/console/console_devices.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using std::chrono::milliseconds;

// Devices and udev's state as functions of the time since the search began. The adapter's driver
// makes the card, then counts as the adapter's.
struct Timeline {
  milliseconds card_at{-1};  // -1: never
  milliseconds udev_busy_from{0}, udev_busy_until{0};
  bool udev = true;
  bool adapter = true;  // a display adapter is there without its display driver
  bool driver = true;   // the kernel has a module for it
  milliseconds module_loaded_at{-1};  // -1: never
  bool framebuffer = false;
};

class ScriptedLookout final : public DeviceLookout {
 public:
  explicit ScriptedLookout(Timeline timeline) : timeline_(timeline) {}
  std::vector<std::string> cards() override {
    if (!reached(timeline_.card_at)) return {};
    return {"/dev/dri/card0", "/dev/dri/card1"};
  }
  bool framebufferDevice() override { return timeline_.framebuffer; }
  bool udevRunning() override { return timeline_.udev; }
  bool udevBusy() override {
    return elapsed_ >= timeline_.udev_busy_from && elapsed_ < timeline_.udev_busy_until;
  }
  Driver awaitedDriver(std::chrono::steady_clock::time_point deadline) override {
    deadlines_.push_back(deadline.time_since_epoch());
    if (!timeline_.adapter || !timeline_.driver || reached(timeline_.card_at)) return Driver::None;
    return reached(timeline_.module_loaded_at) ? Driver::Loading : Driver::Available;
  }
  std::chrono::steady_clock::time_point now() override {
    return std::chrono::steady_clock::time_point(elapsed_);
  }
  void sleep(milliseconds length) override { elapsed_ += length; }
  milliseconds elapsed() const { return elapsed_; }
  // The deadline of each look for a driver, as a time since the search began.
  const std::vector<std::chrono::steady_clock::duration>& deadlines() const { return deadlines_; }

 private:
  bool reached(milliseconds at) const { return at >= milliseconds(0) && elapsed_ >= at; }
  Timeline timeline_;
  milliseconds elapsed_{0};
  std::vector<std::chrono::steady_clock::duration> deadlines_;
};

const std::vector<ConsoleDevice> kCards = {{ConsoleDevice::Kind::Kms, "/dev/dri/card0"},
                                           {ConsoleDevice::Kind::Kms, "/dev/dri/card1"}};
const std::vector<ConsoleDevice> kFramebuffer = {{ConsoleDevice::Kind::Fbdev, "/dev/fb0"}};

TEST(FindConsoleDevices, WaitsForACardOnlyWhileADriverMayStillComeForAnAdapter) {
  struct Case {
    const char* name;
    Timeline timeline;
    std::vector<ConsoleDevice> expected;
    milliseconds waited;
  };
  const Case cases[] = {
      {"cards at once, every one to try", {.card_at = milliseconds(0)}, kCards, milliseconds(0)},
      // As on a QEMU machine whose guard starts before udev's daemon: it starts 0.6 s later, works
      // through its events and loads the driver, whose card comes at 3 s.
      {"udev not at work yet, then loading the driver",
       {.card_at = milliseconds(3000), .udev_busy_from = milliseconds(600),
        .udev_busy_until = milliseconds(3100)},
       kCards, milliseconds(3000)},
      // virtio_gpu takes its device only once the host has answered, after udev is done.
      {"a module loaded that takes its device after udev has gone quiet",
       {.card_at = milliseconds(3000), .udev_busy_from = milliseconds(500),
        .udev_busy_until = milliseconds(1500), .module_loaded_at = milliseconds(1400)},
       kCards, milliseconds(3000)},
      {"a module loaded that never takes its device: the bound",
       {.udev_busy_from = milliseconds(500), .udev_busy_until = milliseconds(1500),
        .module_loaded_at = milliseconds(1400)},
       {}, kLongestDeviceWait},
      {"udev at work, then quiet, and no module loaded for the adapter",
       {.udev_busy_from = milliseconds(500), .udev_busy_until = milliseconds(1200),
        .framebuffer = true},
       kFramebuffer, milliseconds(1200) + kUdevSettled},
      {"udev never seen at work: the bound", {.framebuffer = true}, kFramebuffer,
       kLongestDeviceWait},
      {"udev busy for ever: the bound", {.udev_busy_until = milliseconds(60000)}, {},
       kLongestDeviceWait},
      {"no module for the adapter: nothing is on its way",
       {.card_at = milliseconds(100), .driver = false, .framebuffer = true}, kFramebuffer,
       milliseconds(0)},
      {"no adapter without a driver: nothing is on its way",
       {.card_at = milliseconds(100), .adapter = false}, {}, milliseconds(0)},
      {"no udev: nothing is waited for", {.card_at = milliseconds(100), .udev = false}, {},
       milliseconds(0)},
      {"a framebuffer while the adapter's card is still on its way: the card",
       {.card_at = milliseconds(2000), .udev_busy_until = milliseconds(2000), .framebuffer = true},
       kCards, milliseconds(2000)},
  };
  for (const Case& test_case : cases) {
    ScriptedLookout lookout(test_case.timeline);
    EXPECT_EQ(findConsoleDevices(lookout), test_case.expected) << test_case.name;
    EXPECT_EQ(lookout.elapsed(), test_case.waited) << test_case.name;
    for (const auto deadline : lookout.deadlines()) {
      EXPECT_EQ(deadline, kLongestDeviceWait) << test_case.name << ": files are read within the bound";
    }
  }
}

}  // namespace
}  // namespace vesto

namespace vesto {
namespace {

// A deadline no test reaches.
const auto kLater = std::chrono::steady_clock::now() + std::chrono::hours(1);

constexpr const char* kBochs = "pci:v00001234d00001111sv00001AF4sd00001100bc03sc00i00";
constexpr const char* kVirtioVga = "pci:v00001AF4d00001050sv00001AF4sd00001100bc03sc00i00";

// The system's lookout on a tree of its files made in a temporary folder: /dev/dri, sysfs's PCI
// devices and the kernel's module aliases.
class SystemLookoutTest : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/vesto-lookout-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    utsname kernel{};
    ASSERT_EQ(::uname(&kernel), 0);
    write("lib/modules/" + std::string(kernel.release) + "/modules.alias",
          "# Aliases extracted from modules themselves.\n"
          "alias pci:v00001234d00001111sv*sd*bc03sc00i00* bochs\n"
          "alias virtio:d00000010v* virtio_gpu\n"
          "alias pci:v00001AF4d*sv*sd*bc*sc*i* virtio_pci\n");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  // A PCI device of `device_class`, with `modalias`, bound to a driver or not.
  void pciDevice(const std::string& address, const std::string& modalias, bool bound,
                 const std::string& device_class = "0x030000") {
    const std::string folder = "sys/bus/pci/devices/" + address;
    write(folder + "/class", device_class + "\n");
    write(folder + "/modalias", modalias + "\n");
    if (bound) std::filesystem::create_directories(root_ / folder / "driver");
  }

  std::filesystem::path root_;
};

TEST_F(SystemLookoutTest, CardsComeInTheOrderOfTheirNumbersAndNothingElseCounts) {
  for (const char* name : {"card10", "card2", "renderD128", "by-path/x", "cardX", "card0"}) {
    write(std::string("dev/dri/") + name, "");
  }
  SystemDeviceLookout lookout(root_);
  EXPECT_EQ(lookout.cards(),
            (std::vector<std::string>{"/dev/dri/card0", "/dev/dri/card2", "/dev/dri/card10"}));
  EXPECT_FALSE(lookout.framebufferDevice());
  write("dev/fb0", "");
  EXPECT_TRUE(lookout.framebufferDevice());
}

TEST_F(SystemLookoutTest, TheTextConsolesFramebufferIsTheOneTheCardsDriverMadeOnItsDevice) {
  // In sysfs the card's device is its PCI device, where the framebuffer device hangs too.
  write("sys/devices/pci0000:00/0000:00:02.0/graphics/fb1/dev", "29:1\n");
  write("sys/devices/pci0000:00/0000:00:02.0/graphics/fbcon/dev", "");
  std::filesystem::create_directories(root_ / "sys/devices/pci0000:00/0000:00:02.0/drm/card1");
  std::filesystem::create_directories(root_ / "sys/devices/pci0000:00/0000:00:03.0/drm/card0");
  std::filesystem::create_directories(root_ / "sys/class/drm");
  for (const char* card : {"card0", "card1"}) {
    const std::string address = std::string(card) == "card1" ? "0000:00:02.0" : "0000:00:03.0";
    std::filesystem::create_directory_symlink(
        root_ / "sys/devices/pci0000:00" / address / "drm" / card, root_ / "sys/class/drm" / card);
    std::filesystem::create_directory_symlink(root_ / "sys/devices/pci0000:00" / address,
                                              root_ / "sys/devices/pci0000:00" / address / "drm" / card / "device");
  }
  struct Case {
    const char* card;
    const char* framebuffer;
  };
  const Case cases[] = {
      {"/dev/dri/card1", "/dev/fb1"},
      {"/dev/dri/card0", ""},  // its driver made no framebuffer device
      {"/dev/dri/card7", ""},  // no such card
      {"/dev/dri/renderD128", ""},
      {"/dev/fb1", ""},
      {"/dev/dri/../dri/card1", ""},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(textConsoleFramebuffer(test_case.card, root_), test_case.framebuffer) << test_case.card;
  }
}

TEST_F(SystemLookoutTest, ADriverIsAwaitedOnlyForADisplayAdapterTheKernelHasAModuleFor) {
  using Driver = DeviceLookout::Driver;
  struct Case {
    const char* name;
    void (*lay_out)(SystemLookoutTest&);
    Driver awaited;
  };
  const Case cases[] = {
      {"bochs before its driver",
       [](SystemLookoutTest& test) { test.pciDevice("0000:00:02.0", kBochs, false); },
       Driver::Available},
      {"bochs while its driver probes: the driver is the device's, the card not yet there",
       [](SystemLookoutTest& test) { test.pciDevice("0000:00:02.0", kBochs, true); },
       Driver::Loading},
      {"bochs with its card",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:02.0", kBochs, true);
         test.write("sys/bus/pci/devices/0000:00:02.0/drm/card0/dev", "226:0\n");
       },
       Driver::None},
      {"virtio-vga: the transport's driver, the virtio device not yet taken",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:03.0", kVirtioVga, true);
         test.write("sys/bus/pci/devices/0000:00:03.0/virtio0/modalias", "virtio:d00000010v00001AF4\n");
       },
       Driver::Available},
      {"virtio-vga with virtio_gpu loaded, the device not yet taken",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:03.0", kVirtioVga, true);
         test.write("sys/bus/pci/devices/0000:00:03.0/virtio0/modalias", "virtio:d00000010v00001AF4\n");
         std::filesystem::create_directories(test.root_ / "sys/module/virtio_gpu");
       },
       Driver::Loading},
      {"virtio-vga while virtio_gpu probes",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:03.0", kVirtioVga, true);
         test.write("sys/bus/pci/devices/0000:00:03.0/virtio0/modalias", "virtio:d00000010v00001AF4\n");
         std::filesystem::create_directories(test.root_ / "sys/bus/pci/devices/0000:00:03.0/virtio0/driver");
       },
       Driver::Loading},
      {"virtio-vga with its card",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:03.0", kVirtioVga, true);
         test.write("sys/bus/pci/devices/0000:00:03.0/virtio0/modalias", "virtio:d00000010v00001AF4\n");
         std::filesystem::create_directories(test.root_ / "sys/bus/pci/devices/0000:00:03.0/virtio0/driver");
         test.write("sys/bus/pci/devices/0000:00:03.0/virtio0/drm/card0/dev", "226:0\n");
       },
       Driver::None},
      {"an adapter the kernel has no module for (a kernel without DRM drivers)",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:02.0", "pci:v00001013d000000B8sv00001AF4sd00001100bc03sc00i00", false);
       },
       Driver::None},
      {"a network adapter waiting for its driver",
       [](SystemLookoutTest& test) {
         test.pciDevice("0000:00:04.0", "pci:v00001AF4d00001000sv00001AF4sd00000001bc02sc00i00", false,
                        "0x020000");
       },
       Driver::None},
  };
  for (const Case& test_case : cases) {
    std::filesystem::remove_all(root_ / "sys");  // the devices and the loaded modules
    test_case.lay_out(*this);
    SystemDeviceLookout lookout(root_);
    EXPECT_EQ(lookout.awaitedDriver(kLater), test_case.awaited) << test_case.name;
  }
}

// What the lookout reads is bounded: the module aliases (Debian 12's are 1.3 MB) to
// kLargestAliasFile, a sysfs attribute to a page, and all of it to the search's deadline. A file
// that holds more, or is not read in time, counts as not there: no driver is awaited.
TEST_F(SystemLookoutTest, ReadsItsFilesOnlyWithinTheirBoundsInBytesAndTime) {
  using Driver = DeviceLookout::Driver;
  utsname kernel{};
  ASSERT_EQ(::uname(&kernel), 0);
  const std::filesystem::path aliases = root_ / "lib/modules" / kernel.release / "modules.alias";
  struct Case {
    const char* name;
    void (*spoil)(SystemLookoutTest& test, const std::filesystem::path& aliases);
    Driver awaited;
  };
  const Case cases[] = {
      {"the aliases as large as their bound (a sparse tail of NULs)",
       [](SystemLookoutTest&, const std::filesystem::path& file) {
         std::filesystem::resize_file(file, kLargestAliasFile);
       },
       Driver::Available},
      {"the aliases a byte larger than their bound",
       [](SystemLookoutTest&, const std::filesystem::path& file) {
         std::filesystem::resize_file(file, kLargestAliasFile + 1);
       },
       Driver::None},
      {"a 200 MB file of aliases",
       [](SystemLookoutTest&, const std::filesystem::path& file) {
         std::filesystem::resize_file(file, 200'000'000);
       },
       Driver::None},
      {"a class attribute as long as a page",
       [](SystemLookoutTest& test, const std::filesystem::path&) {
         test.write("sys/bus/pci/devices/0000:00:02.0/class", "0x030000" + std::string(4088, '\n'));
       },
       Driver::Available},
      {"a class attribute longer than a page",
       [](SystemLookoutTest& test, const std::filesystem::path&) {
         test.write("sys/bus/pci/devices/0000:00:02.0/class", "0x030000" + std::string(4089, '\n'));
       },
       Driver::None},
  };
  const std::string text = testing::readFile(aliases);
  for (const Case& test_case : cases) {
    std::filesystem::remove_all(root_ / "sys");
    std::ofstream(aliases, std::ios::trunc) << text;
    pciDevice("0000:00:02.0", kBochs, false);
    test_case.spoil(*this, aliases);
    SystemDeviceLookout lookout(root_);
    EXPECT_EQ(lookout.awaitedDriver(kLater), test_case.awaited) << test_case.name;
  }

  // A deadline that has passed reads no aliases; a later look reads them after all.
  std::filesystem::remove_all(root_ / "sys");
  std::ofstream(aliases, std::ios::trunc) << text;
  pciDevice("0000:00:02.0", kBochs, false);
  SystemDeviceLookout lookout(root_);
  EXPECT_EQ(lookout.awaitedDriver(std::chrono::steady_clock::now()), Driver::None);
  EXPECT_EQ(lookout.awaitedDriver(kLater), Driver::Available);
}

TEST_F(SystemLookoutTest, UdevRunsWhereItsControlSocketIsAndIsBusyWhileItsQueueIs) {
  SystemDeviceLookout lookout(root_);
  EXPECT_FALSE(lookout.udevRunning());
  write("run/udev/control", "");
  EXPECT_TRUE(lookout.udevRunning());
  EXPECT_FALSE(lookout.udevBusy());
  write("run/udev/queue", "");
  EXPECT_TRUE(lookout.udevBusy());
}

}  // namespace
}  // namespace vesto
