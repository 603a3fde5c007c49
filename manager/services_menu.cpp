// The password list and services menu: drawn once on entry (heading and slot labels), then in
// passes that open the table, list its ten slots, slide in the services title and box, show the
// emblem image and cycle the prompt until a key chooses a service or the Exit.
#include "manager/services_menu.h"

#include <string.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/screen.h"
#include "common/table.h"
#include "manager/exit_status.h"
#include "manager/first_time_setup.h"
#include "manager/menu_rules.h"
#include "manager/services.h"

namespace vesto {
namespace {

constexpr std::size_t kSlotTextSize = 18;
constexpr std::size_t kLabelSize = 4;
constexpr int kFirstSlotRow = 10;  // slot n stands in row n + 9

// The manager looks for its table through this variable after the current directory.
constexpr const char* kSearchVariable = "C:";

constexpr const char* kPrompt = " Key-in FIRST LETTER of desired SERVICE ";
constexpr int kPromptLength = 40;
constexpr const char* kExitHint = " \"E\" to EXIT ";
constexpr const char* kUnavailableText = "UNAVAILABLE CHOICE: Use MODIFY or DELETE";
constexpr const char* kIllegalText = "ILLEGAL CHOICE";

// The pauses' lengths relative to each other make the prompt's animation.
constexpr std::int32_t kPromptStandsPause = 100000;
constexpr std::int32_t kSlideStepPause = 1000;
constexpr std::int32_t kUnavailablePause = 150000;
constexpr std::int32_t kIllegalPause = 70000;

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using TableStream = std::unique_ptr<std::FILE, StreamCloser>;

void ringBell() { consolePrintf("\a"); }

void drawHeadingAndLabels() {
  setTextColor(15);
  setTextPosition(8, 5);
  outText("NOW PASSWORDS");
  setColor(7);
  moveTo(30, 64);
  lineTo(137, 64);
  setTextColor(15);
  std::array<char, kLabelSize> label{};
  for (int slot = 1; slot <= 9; ++slot) {
    setTextPosition(slot + kFirstSlotRow - 1, 6);
    std::snprintf(label.data(), label.size(), "%d)", slot);
    outText(label.data());
  }
  setTextPosition(19, 5);
  outText("10)");
}

// One read of 9 items of 1 byte a slot until the end of the file is met; what a short read got
// is shown, and every slot after the end shows as free.
void listSlots(std::FILE* table, std::span<char> slot_text) {
  setTextColor(6);
  setTextWindow(1, 1, kTextRows, kTextColumns);
  ListRecord record{};
  bool readable = true;
  for (int slot = 1; slot <= kMaxRecords; ++slot) {
    setTextPosition(slot + kFirstSlotRow - 1, 8);
    if (readable && !std::feof(table)) {
      const std::size_t got = std::fread(record.data(), 1, kRecordSize, table);
      // A read that failed is not tried again: the slots after it show as free, as those after
      // the end of the file do.
      if (got < static_cast<std::size_t>(kRecordSize) && std::ferror(table)) readable = false;
    }
    formatSlotText(record, slot_text);
    outText(slot_text.data());
    explicit_bzero(record.data(), record.size());
  }
  explicit_bzero(slot_text.data(), slot_text.size());
}

void drawServicesTitle() {
  setTextWindow(10, 30, 10, 47);
  setWrap(false);
  setTextColor(13);
  setColor(13);
  drawRectangle(ShapeControl::Outline, 225, 70, 380, 81);
  setColor(15);
  floodFill(306, 75, 13);
  // Cut at the window's edge, the title slides in from the right one column a step.
  for (int column = 18; column >= 1; --column) {
    setTextPosition(10, column);
    outText("WARDSMITH SERVICES");
  }
}

void drawServicesBox() {
  setTextColor(14);
  setColor(15);
  drawRectangle(ShapeControl::Filled, 230, 86, 375, 130);
  setColor(13);
  drawRectangle(ShapeControl::Outline, 230, 86, 375, 130);
  setTextWindow(12, 30, 17, 46);
  for (int column = 17; column >= 1; --column) {
    setTextPosition(1, column);
    outText("Add    a password");
    setTextPosition(3, column);
    outText("Modify a password");
    setTextPosition(5, column);
    outText("Delete a password");
  }
}

void drawPromptBar() {
  setColor(1);
  drawRectangle(ShapeControl::Filled, 100, 159, 500, 169);
  setColor(13);
  drawRectangle(ShapeControl::Outline, 135, 159, 457, 169);
}

// Shows the prompt, slides it out and shows the exit hint, again and again until a key waits;
// a key that arrives during the slide ends it at once, and the hint still follows.
int waitForServiceKey() {
  for (;;) {
    setTextPosition(1, 1);
    setTextColor(15);
    outText(kPrompt);
    busyWaitDelay(kPromptStandsPause);
    setTextColor(14);
    for (int column = 0; column <= kPromptLength; ++column) {
      setTextPosition(1, column);
      outText(kPrompt);
      busyWaitDelay(kSlideStepPause);
      if (keyPressed()) break;
    }
    setTextPosition(1, 15);
    setTextColor(12);
    outText(kExitHint);
    busyWaitDelay(kPromptStandsPause);
    if (keyPressed()) return static_cast<int>(readKeyboard() & 0xFFu);
  }
}

// The prompt cycle: refusals are shown on the prompt line and the cycle starts over; the choice
// of a service or of the Exit is returned.
MenuChoice promptForService(long table_length) {
  for (;;) {
    drawPromptBar();
    discardConsoleInput();  // Modify and Delete read their numbers through it
    const MenuChoice choice = choiceFor(waitForServiceKey(), table_length);
    switch (choice) {
      case MenuChoice::Unavailable:
        setTextPosition(1, 1);
        setTextColor(12);
        outText(kUnavailableText);
        ringBell();
        busyWaitDelay(kUnavailablePause);
        break;
      case MenuChoice::Illegal:
        clearScreen(ClearArea::TextWindow);
        setTextPosition(1, 15);
        setTextColor(12);
        ringBell();
        outText(kIllegalText);
        busyWaitDelay(kIllegalPause);
        break;
      case MenuChoice::Add:
      case MenuChoice::Modify:
      case MenuChoice::Delete:
      case MenuChoice::Exit:
        return choice;
    }
  }
}

}  // namespace

void drawServicesPass(std::FILE* table, std::span<char> slot_text,
                      std::span<const std::uint8_t> saved_emblem) {
  listSlots(table, slot_text);
  drawServicesTitle();
  drawServicesBox();
  if (!saved_emblem.empty()) putImage(450, 75, saved_emblem, PutImageAction::Copy);
  setTextWindow(21, 18, 21, 57);
  clearScreen(ClearArea::TextWindow);
}

void servicesMenu(std::span<const std::uint8_t> saved_emblem) {
  // Holds one slot's text, a password in plain text, at a time; wiped after every list.
  std::array<char, kSlotTextSize> slot_text{};
  drawHeadingAndLabels();
  // The path found is not used: the table is always opened by its plain name.
  if (searchPath(kTableName, kSearchVariable).empty()) createPasswordTable();

  for (;;) {
    TableStream table(openFile(kTableName, "rb+"));
    if (table == nullptr) {
      perror(kOpenFailedReport);
      std::exit(kExitTableNotOpened);
    }
    const long table_length = fileLength(table.get());
    drawServicesPass(table.get(), slot_text, saved_emblem);

    switch (promptForService(table_length)) {
      case MenuChoice::Add:
        table.reset();
        addPassword();
        break;
      case MenuChoice::Modify:
        table.reset();
        modifyPassword();
        break;
      case MenuChoice::Delete:
        table.reset();
        deletePassword();
        break;
      case MenuChoice::Exit:
        return;  // closes the table
      case MenuChoice::Unavailable:
      case MenuChoice::Illegal:
        break;  // the prompt cycle answers these itself and never returns them
    }
  }
}

}  // namespace vesto
