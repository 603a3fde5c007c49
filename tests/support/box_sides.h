// A row across the entry boxes, read as its parts between the boxes' sides: what the tests of the
// terminal display's picture compare, box by box.
#pragma once

#include <string>
#include <vector>

namespace vesto::testing {

// `runs` holds a row's colours, one hex digit each, with '.' between runs. The parts between the
// sides of colour `side` (left of the first, between each two, right of the last), without the
// dots: nine sides give ten parts.
std::vector<std::string> partsBetweenSides(const std::string& runs, char side);

}  // namespace vesto::testing
