// The 80 x 25 cells a terminal shows, where they stand on it, and the fewest bytes that turn them
// into the cells wanted; for the graphics screen, the framebuffer generation last rendered, so
// that a present renders only the cells written since, and nothing at all when the framebuffer
// was not written.
#pragma once

#include <bitset>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/terminal/cell_encoder.h"
#include "platform/terminal/cell_renderer.h"
#include "platform/terminal/terminal_cells.h"

namespace vesto {

class RowPath;

// The cells a write must change, by their index.
using ChangedCells = std::bitset<kCellCount>;

// Where the cells stand on the terminal: the terminal's row and column of their top-left cell,
// and the terminal's size (0 where it is unknown; the cells are then taken to fill it).
struct CellPlacement {
  int top = 0, left = 0;
  int terminal_rows = 0, terminal_columns = 0;
  bool operator==(const CellPlacement&) const = default;
};

// The cells in the middle of a terminal of that size (rounded towards the top left), or at its
// top-left corner where it is too small or its size unknown.
CellPlacement centredOn(int terminal_columns, int terminal_rows);

class CellScreen {
 public:
  explicit CellScreen(const TerminalTraits& traits) : traits_(traits), encoder_(traits) {}

  // The cells move to another place (a resize): when it differs, the next update clears the
  // terminal and writes every cell there.
  void place(const CellPlacement& placement);
  const CellPlacement& placement() const { return placement_; }
  // Where the cells shown were written: after a resize and until the next update, the place they
  // stood before.
  const CellPlacement& shownPlacement() const { return shown_placement_; }
  // The terminal's contents are unknown (a resize, another screen): the next update clears the
  // terminal and writes every cell.
  void invalidate() { valid_ = false; }
  bool valid() const { return valid_; }
  // The terminal was blanked in its own colours by other means; its colours and cursor unknown.
  void assumeBlank() {
    shown_.fill(TermCell{});
    presented_.reset();
    valid_ = true;
    encoder_.forgetState();
  }
  // Someone else wrote to the terminal (colour changes, cursor moves): nothing of its state is
  // taken as known any more but the cells.
  void forgetTerminalState() { encoder_.forgetState(); }
  // Appends what turns the cells shown into `wanted`: only the cells that differ, blanks by
  // erasing where that is shorter.
  void update(const CellGrid& wanted, std::string& out);
  // The graphics screen: only cells written since the last call are rendered again, and nothing
  // is done when the terminal still shows the framebuffer's generation.
  void update(const Framebuffer& pixels, std::string& out);
  const CellGrid& shown() const { return shown_; }

 private:
  // What the graphics screen was last rendered from and into; made at the first update from
  // pixels, so that a screen of characters (the start mode's) never holds it.
  struct Rendered {
    explicit Rendered(const TerminalTraits& traits) : renderer(traits) {}
    CellRenderer renderer;
    std::optional<Framebuffer::Generation> from;  // none until every cell has been rendered
    CellGrid cells{};
  };

  // `wanted` is never shown_ itself.
  void write(const CellGrid& wanted, std::string& out);
  // `bytes`, which write `wanted`, go out, the cursor parked after them where there are any.
  void finish(const CellGrid& wanted, std::string& bytes, std::string& out);
  // Where the font draws the symbols, the cursor ends every write on the terminal's last cell,
  // where the plainest writing of every cell leaves it: a terminal that draws the cell under its
  // cursor again on its own (st, mlterm) then draws the same cell each time.
  void parkCursor(std::string& out);
  // The ways of writing the cells of `wanted` that differ from `before`, through `encoder`.
  // Row by row, left to right (those that `changed` marks):
  void writeByRows(const ChangedCells& changed, const CellGrid& wanted, CellEncoder& encoder,
                   RowPath& path, std::string& out) const;
  // The lines first: cells of one kind that stand one above the other in one column, on rows
  // where their neighbours differ from them (the sides of frames and boxes), written column by
  // column in one form, then the rest row by row; the colour changes such a side costs on every
  // row are sent once. Marks the lines written off `changed`.
  void writeLinesFirst(ChangedCells& changed, const CellGrid& wanted, CellEncoder& encoder,
                       std::string& out) const;
  // By the colours they show: each set of colours once, then its cells with cursor moves between
  // them; fewer colour changes for more moves, which pays where colour changes are long (24-bit
  // colour) or many. Gives up, `out` unfinished, once it holds `give_up_at` bytes.
  void writeByColours(const CellGrid& before, const CellGrid& wanted, CellEncoder& encoder,
                      std::string& out, std::size_t give_up_at) const;
  // The colour a clear of the whole terminal leaves its cells in before `wanted` is written.
  std::uint8_t clearColourFor(const CellGrid& wanted) const;
  // The background of a cell that erasing can make, if it is one.
  std::optional<std::uint8_t> erasableBlank(const TermCell& cell) const;
  void renderCells(const Framebuffer& pixels);

  TerminalTraits traits_;
  CellEncoder encoder_;
  CellPlacement placement_;
  CellPlacement shown_placement_;
  CellGrid shown_{};
  bool valid_ = false;
  // The framebuffer generation last presented, while the cells shown are still its cells.
  std::optional<Framebuffer::Generation> presented_;
  std::unique_ptr<Rendered> rendered_;
};

}  // namespace vesto
