// The 80 x 25 cells a terminal shows and the fewest bytes that turn them into the cells wanted;
// for the graphics screen, the framebuffer generation last rendered, so that a present renders
// only the cells written since, and nothing at all when the framebuffer was not written.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/terminal/cell_renderer.h"
#include "platform/screen/framebuffer.h"
#include "platform/terminal/terminal_cells.h"

namespace vesto {

// The cells a terminal shows (at its top-left corner) and the bytes that change them.
class CellScreen {
 public:
  explicit CellScreen(const TerminalTraits& traits) : traits_(traits), encoder_(traits) {}

  // The terminal's contents are unknown (a resize, another screen): the next update clears the
  // terminal and writes every cell.
  void invalidate() { valid_ = false; }
  bool valid() const { return valid_; }
  // The terminal was blanked in its own colours by other means; its colour state is unknown.
  void assumeBlank() {
    shown_.fill(TermCell{});
    presented_.reset();
    valid_ = true;
    encoder_.forgetColours();
  }
  // Someone else wrote colour changes (or reset them); the next cell sends its colours.
  void forgetColours() { encoder_.forgetColours(); }
  // Appends what turns the cells shown into `wanted`: only the cells that differ, in runs.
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

  void write(const CellGrid& wanted, std::string& out);
  void appendRow(int row, const CellGrid& wanted, std::string& out);
  void renderCells(const Framebuffer& pixels);

  TerminalTraits traits_;
  CellEncoder encoder_;
  CellGrid shown_{};
  bool valid_ = false;
  // The framebuffer generation last presented, while the cells shown are still its cells.
  std::optional<Framebuffer::Generation> presented_;
  std::unique_ptr<Rendered> rendered_;
};

}  // namespace vesto
