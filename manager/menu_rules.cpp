// What a slot of the list shows and what a key at the services menu chooses.
#include "manager/menu_rules.h"

#include <cstdio>

namespace vesto {

bool isFreeSlot(const ListRecord& record) {
  const auto first = static_cast<unsigned char>(record[0]);
  return first == 0 || first == kFreeSlotMarker;
}

void formatSlotText(const ListRecord& record, std::span<char> slot_text) {
  if (slot_text.empty()) return;
  std::snprintf(slot_text.data(), slot_text.size(), "%-.8s",
                isFreeSlot(record) ? "now free" : record.data());
}

MenuChoice choiceFor(int character_code, long table_length) {
  int code = character_code;
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  switch (code) {
    case 'A': return addHasRoom(table_length) ? MenuChoice::Add : MenuChoice::Unavailable;
    case 'M': return MenuChoice::Modify;
    case 'D': return MenuChoice::Delete;
    case 'E': return MenuChoice::Exit;
    default: return MenuChoice::Illegal;
  }
}

}  // namespace vesto
