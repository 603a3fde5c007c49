// What the guard shows when an entry is refused: the warning with the attempts left on row 23,
// and after the third refusal the flashing denial line.
#pragma once

namespace vesto {

// Bell, "WARNING: INVALID PASSWORD " at row 23, column 18 in colour 12, the attempts left right
// behind it in colour 2, and all eight entry cells emptied. The panel viewport must be in force.
void showRefusal(int attempts_left);

// Interrupts off, then three passes of the 47-character denial line over row 23, red and then
// yellow, each colour held for one pause, with a bell after each pass. Ends on yellow.
void showDenial();

}  // namespace vesto
