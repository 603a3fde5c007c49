// The opening picture both programs start with: the light-magenta emblem plate with the lock
// emblem and its red-lined copy, and the black password panel with its eight entry cells.
#pragma once

namespace vesto {

// The two programs' emblems differ only in where the two brown lines at y = 100 end.
enum class EmblemFor { Manager, Guard };

// The plate, the emblem and its copy; the caller has just switched to the graphics mode.
void drawEmblem(EmblemFor program);
// The panel, drawn in its viewport (275,69)-(375,130), which stays in force on return.
void drawPasswordPanel();
// Fills entry cell 1-8 in the drawing colour; the panel viewport must be in force.
void fillEntryCell(int cell_number);

}  // namespace vesto
