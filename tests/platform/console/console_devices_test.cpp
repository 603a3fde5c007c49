// Finding the console's devices in a fake /dev: the cards in the order of their numbers, the
// framebuffer device after them (a card not yet ready leaves it to show on), and nothing waited
// for, not even for a card that a driver brings a moment later.
#include "platform/console/console_devices.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesto {
namespace {

class ConsoleDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesto-devices-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& path, const std::string& text = "") {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  // All that says a card is on its way: udev at work, and a display adapter (bochs's) without its
  // driver, which the kernel has as a module.
  void driverOnItsWay() {
    utsname kernel{};
    ASSERT_EQ(::uname(&kernel), 0);
    write("lib/modules/" + std::string(kernel.release) + "/modules.alias",
          "alias pci:v00001234d00001111sv*sd*bc03sc*i* bochs\n");
    write("run/udev/control");
    write("run/udev/queue");
    write("sys/bus/pci/devices/0000:00:02.0/class", "0x030000\n");
    write("sys/bus/pci/devices/0000:00:02.0/modalias", "pci:v00001234d00001111sv00001AF4sd00001100bc03sc00i00\n");
  }
  std::filesystem::path root_;
};

const ConsoleDevice kCard0{ConsoleDevice::Kind::Kms, "/dev/dri/card0"};
const ConsoleDevice kCard1{ConsoleDevice::Kind::Kms, "/dev/dri/card1"};
const ConsoleDevice kCard10{ConsoleDevice::Kind::Kms, "/dev/dri/card10"};
const ConsoleDevice kFramebuffer{ConsoleDevice::Kind::Fbdev, "/dev/fb0"};

TEST_F(ConsoleDevicesTest, CardsInTheOrderOfTheirNumbersThenTheFramebufferDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<ConsoleDevice> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"the framebuffer device alone", {"dev/fb0"}, {kFramebuffer}},
      {"cards by number, not by name", {"dev/dri/card10", "dev/dri/card1", "dev/dri/card0"},
       {kCard0, kCard1, kCard10}},
      // A card without a monitor yet cannot show the picture: the framebuffer device still can.
      {"a card and the framebuffer device", {"dev/dri/card0", "dev/fb0"}, {kCard0, kFramebuffer}},
      {"render nodes, control nodes and odd names are no cards",
       {"dev/dri/renderD128", "dev/dri/controlD64", "dev/dri/card", "dev/dri/cardx",
        "dev/dri/card123456", "dev/fb1"},
       {}},
  };
  for (const Case& test_case : cases) {
    std::filesystem::remove_all(root_ / "dev");
    for (const std::string& file : test_case.files) write(file);
    EXPECT_EQ(findConsoleDevices(root_), test_case.expected) << test_case.name;
  }
}

// The search answers with what is there now, however sure it is that a card comes: the picture
// starts at once and moves to the card when it is ready. A card made 2 s after the search began
// is not among its answer (a search that waited would have found it).
TEST_F(ConsoleDevicesTest, NothingIsWaitedForEvenWithADriverOnItsWay) {
  driverOnItsWay();
  write("dev/fb0");
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread driver([&] {
    std::unique_lock lock(mutex);
    if (!done_changed.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) {
      write("dev/dri/card0");
    }
  });
  const std::vector<ConsoleDevice> found = findConsoleDevices(root_);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_one();
  driver.join();
  EXPECT_EQ(found, std::vector<ConsoleDevice>{kFramebuffer});
}

TEST_F(ConsoleDevicesTest, TheTextConsolesFramebufferIsTheOneTheCardsDriverMadeOnItsDevice) {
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

}  // namespace
}  // namespace vesto
