// Runs one of the manager's services on the screen the services menu leaves it: the title frame
// and margins, the password list, the services title and box and the prompt line, with the drawing
// state the menu hands over. Afterwards the slots are listed again as the menu's next pass would.
// "setup" runs the first-time setup on the screen the menu gives it instead. With "--no-list" the
// table is not listed before or after, so that the service's own file calls are all there are.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/screen.h"
#include "common/table.h"
#include "manager/first_time_setup.h"
#include "manager/services.h"

namespace {

using namespace vesto;

void drawTitleScreen() {
  setVideoMode(kGraphicsMode);
  setBackgroundColor(0);
  setColor(14);
  drawRectangle(ShapeControl::Outline, 20, 20, 620, 170);
  drawRectangle(ShapeControl::Outline, 19, 19, 621, 171);
  drawRectangle(ShapeControl::Outline, 18, 18, 622, 172);
  setColor(1);
  floodFill(300, 75, 14);
  setColor(15);
  floodFill(105, 180, 14);
  setTextColor(15);
  setTextPosition(4, 23);
  outText(" V E S T O   I N S T A L L A T I O N ");
  setColor(15);
  drawRectangle(ShapeControl::Outline, 22, 21, 618, 33);
  setColor(5);
  floodFill(596, 23, 15);
}

void drawListHeading() {
  setTextColor(15);
  setTextPosition(8, 5);
  outText("NOW PASSWORDS");
  setColor(7);
  moveTo(30, 64);
  lineTo(137, 64);
  setTextColor(15);
  for (int slot = 1; slot <= 9; ++slot) {
    setTextPosition(slot + 9, 6);
    outText((std::to_string(slot) + ")").c_str());
  }
  setTextPosition(19, 5);
  outText("10)");
}

// The ten slots as the table file holds them now: a slot past the end, or whose record starts
// with byte 0 or 4, is "now free".
void listSlots() {
  setTextColor(6);
  setTextWindow(1, 1, 25, 80);
  std::FILE* table = openFile(kTableName, "rb+");
  for (int slot = 1; slot <= kMaxRecords; ++slot) {
    std::array<char, kRecordSize + 1> record{};
    if (table != nullptr && !std::feof(table)) {
      [[maybe_unused]] const std::size_t got = std::fread(record.data(), 1, kRecordSize, table);
    }
    if (record[0] == 0 || record[0] == static_cast<char>(kFreeSlotMarker)) {
      std::strcpy(record.data(), "now free");
    }
    char shown[18];
    std::snprintf(shown, sizeof shown, "%-.8s", record.data());
    setTextPosition(slot + 9, 8);
    outText(shown);
  }
  if (table != nullptr) std::fclose(table);
}

void drawServicesMenu() {
  setTextWindow(10, 30, 10, 47);
  setWrap(false);
  setTextColor(13);
  setColor(13);
  drawRectangle(ShapeControl::Outline, 225, 70, 380, 81);
  setColor(15);
  floodFill(306, 75, 13);
  setTextPosition(10, 1);
  outText("WARDSMITH SERVICES");

  setTextColor(14);
  setColor(15);
  drawRectangle(ShapeControl::Filled, 230, 86, 375, 130);
  setColor(13);
  drawRectangle(ShapeControl::Outline, 230, 86, 375, 130);
  setTextWindow(12, 30, 17, 46);
  setTextPosition(1, 1);
  outText("Add    a password");
  setTextPosition(3, 1);
  outText("Modify a password");
  setTextPosition(5, 1);
  outText("Delete a password");

  setTextWindow(21, 18, 21, 57);
  clearScreen(ClearArea::TextWindow);
  setColor(1);
  drawRectangle(ShapeControl::Filled, 100, 159, 500, 169);
  setColor(13);
  drawRectangle(ShapeControl::Outline, 135, 159, 457, 169);
  setTextPosition(1, 15);
  setTextColor(12);
  outText(" \"E\" to EXIT ");
  setViewport(0, 0, 640, 200);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string service = argc >= 2 ? argv[1] : "";
  const bool listed = !(argc == 3 && std::string(argv[2]) == "--no-list");
  int (*run)() = nullptr;
  if (service == "add") run = addPassword;
  if (service == "modify") run = modifyPassword;
  if (service == "delete") run = deletePassword;
  if (service == "compact") run = compactTable;
  if (service == "setup") run = createPasswordTable;
  if (run == nullptr || argc > 3 || (argc == 3 && listed)) {
    std::fprintf(stderr, "usage: service_probe add|modify|delete|compact|setup [--no-list]\n");
    return 64;
  }
  drawTitleScreen();
  drawListHeading();
  if (service == "setup") {
    // The menu calls the setup before it lists anything, on the whole screen with wrap on.
    setTextColor(15);
    setColor(7);
    run();
  } else {
    if (listed) listSlots();
    drawServicesMenu();
    busyWaitDelay(1);  // the menu's last pause before it took the key: the screen is shown
    run();
  }
  if (listed) listSlots();
  return 0;
}
