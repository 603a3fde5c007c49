// The terminal's cells kept and changed: runs of changed cells written with cursor moves or
// bridges, whichever is shorter, and the graphics screen rendered again only where its pixels
// changed.
#include "platform/terminal/cell_screen.h"

namespace vesto {

void CellScreen::appendRow(int row, const CellGrid& wanted, std::string& out) {
  auto changed = [&](int column) {
    const std::size_t index = cellIndexOf(row, column);
    return !(shown_[index] == wanted[index]);
  };
  int column = 0;
  while (column < kTextColumns && !changed(column)) ++column;
  if (column == kTextColumns) return;
  encoder_.moveTo(out, row, column);
  while (column < kTextColumns) {
    if (changed(column)) {
      const std::size_t index = cellIndexOf(row, column);
      encoder_.put(out, wanted[index]);
      shown_[index] = wanted[index];
      ++column;
      continue;
    }
    int next = column;
    while (next < kTextColumns && !changed(next)) ++next;
    if (next == kTextColumns) return;
    // Rewriting the unchanged cells between two runs is cheaper than a cursor move when they are
    // few and need no colour changes: whichever is shorter is sent.
    std::string jump;
    encoder_.moveTo(jump, row, next);
    std::string bridge;
    CellEncoder bridge_encoder = encoder_;
    for (int between = column; between < next && bridge.size() <= jump.size(); ++between) {
      bridge_encoder.put(bridge, wanted[cellIndexOf(row, between)]);
    }
    if (bridge.size() <= jump.size()) {
      out += bridge;
      encoder_ = bridge_encoder;
    } else {
      out += jump;
    }
    column = next;
  }
}

void CellScreen::update(const CellGrid& wanted, std::string& out) {
  presented_.reset();
  write(wanted, out);
}

void CellScreen::write(const CellGrid& wanted, std::string& out) {
  if (!valid_) {
    // Cleared in the terminal's own colours, which is what shown_ now holds.
    encoder_.resetColours(out);
    out += "\x1b[2J";
    shown_.fill(TermCell{});
    valid_ = true;
  }
  for (int row = 0; row < kTextRows; ++row) appendRow(row, wanted, out);
}

void CellScreen::update(const Framebuffer& pixels, std::string& out) {
  const Framebuffer::Generation generation = pixels.generation();
  if (valid_ && presented_ == generation) return;  // the terminal shows these pixels already
  if (!rendered_) rendered_ = std::make_unique<Rendered>(traits_);
  renderCells(pixels);
  write(rendered_->cells, out);
  presented_ = generation;
}

void CellScreen::renderCells(const Framebuffer& pixels) {
  const std::optional<Framebuffer::Generation>& before = rendered_->from;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      if (before && !pixels.cellChangedSince(*before, row, column)) continue;
      rendered_->cells[cellIndexOf(row, column)] =
          rendered_->renderer.render(cellPixelsAt(pixels, row, column));
    }
  }
  rendered_->from = pixels.generation();
}

}  // namespace vesto
