// Text state (text window, text position, text colour, wrap) and the two writers that use it:
// outText, bound to the text window, and the console, which writes at the cursor like the PC's
// teletype output. Both share one cursor, kept in screen rows and columns.
#pragma once

#include <functional>
#include <string_view>

#include "platform/screen/cell_surface.h"

namespace vesto {

class TextOutput {
 public:
  // `ring_bell` is called for each "\a" of console output.
  TextOutput(CellSurface& surface, std::function<void()> ring_bell);

  // Whole-screen window, position (1,1), colour 15 ... as after a mode change; wrap is kept.
  void reset();
  void setSurface(CellSurface& surface);  // the mode's cells; the state is kept

  void setWindow(int row1, int column1, int row2, int column2);
  CellRect window() const { return window_; }
  void setPosition(int row, int column);  // window-relative, clamped
  void setColor(int colour);              // masked to 0-15
  int color() const { return colour_; }
  void setWrap(bool on) { wrap_ = on; }
  void clearWindow();  // the window's cells blank, position at its first cell

  void outText(std::string_view text);
  void consoleWrite(std::string_view text, bool newline_returns = true);

  // The cursor in screen rows and columns; the column may stand one past the edge it just filled.
  int cursorRow() const { return cursor_row_; }
  int cursorColumn() const { return cursor_column_; }

 private:
  CellSurface* surface_;
  std::function<void()> ring_bell_;
  CellRect window_{1, 1, 25, 80};
  int cursor_row_ = 1, cursor_column_ = 1;
  int colour_ = 15;
  bool wrap_ = true;
};

}  // namespace vesto
