// A row across the entry boxes, read as its parts between the boxes' sides.
#include "tests/support/box_sides.h"

namespace vesto::testing {

std::vector<std::string> partsBetweenSides(const std::string& runs, char side) {
  std::vector<std::string> parts(1);
  for (char colour : runs) {
    if (colour == side) {
      parts.emplace_back();
    } else if (colour != '.') {
      parts.back() += colour;
    }
  }
  return parts;
}

}  // namespace vesto::testing
