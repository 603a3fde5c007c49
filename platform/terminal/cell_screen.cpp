// The terminal's cells kept and changed: the changed cells written row by row along the cheapest
// path (their vertical lines first, or not) or colour by colour, whichever is shorter, after a
// clear where the terminal's contents are unknown; the cells placed where the terminal's middle
// is; and the graphics screen rendered again only where its pixels changed.
#include "platform/terminal/cell_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal/block_symbols.h"
#include "platform/terminal/row_path.h"

namespace vesto {
namespace {

TermCell blankOf(std::uint8_t background) {
  return background == kTerminalColour ? TermCell{} : TermCell{U' ', background, background};
}

ChangedCells changedCells(const CellGrid& before, const CellGrid& wanted) {
  ChangedCells changed;
  for (std::size_t index = 0; index < kCellCount; ++index) {
    if (!(before[index] == wanted[index])) changed.set(index);
  }
  return changed;
}

}  // namespace

CellPlacement centredOn(int terminal_columns, int terminal_rows) {
  CellPlacement placement{0, 0, terminal_rows, terminal_columns};
  if (terminal_columns > kTextColumns) placement.left = (terminal_columns - kTextColumns) / 2;
  if (terminal_rows > kTextRows) placement.top = (terminal_rows - kTextRows) / 2;
  return placement;
}

void CellScreen::place(const CellPlacement& placement) {
  if (placement == placement_) return;
  placement_ = placement;
  encoder_.setTerminalColumns(placement.terminal_columns);
  valid_ = false;
}

std::optional<std::uint8_t> CellScreen::erasableBlank(const TermCell& cell) const {
  if (cell.symbol != U' ' || cell.foreground != cell.background) return std::nullopt;
  if (!encoder_.canErase(cell.background)) return std::nullopt;
  return cell.background;
}

void CellScreen::update(const CellGrid& wanted, std::string& out) {
  presented_.reset();
  write(wanted, out);
}

std::uint8_t CellScreen::clearColourFor(const CellGrid& wanted) const {
  // Cells that fill the terminal can all start as the blank most of them are, where the terminal
  // erases in colour; other cells start on the terminal's own background.
  const bool fills_terminal =
      placement_.top == 0 && placement_.left == 0 &&
      (placement_.terminal_columns == 0 || placement_.terminal_columns == kTextColumns) &&
      (placement_.terminal_rows == 0 || placement_.terminal_rows == kTextRows);
  if (!fills_terminal || !traits_.sequences.erase_in_colour) return kTerminalColour;
  std::array<int, 17> blanks{};  // index 16: the terminal's own
  for (const TermCell& cell : wanted) {
    if (const auto erasable = erasableBlank(cell)) {
      ++blanks[*erasable == kTerminalColour ? 16 : *erasable & 0x0FU];
    }
  }
  const auto most = std::max_element(blanks.begin(), blanks.end());
  return most - blanks.begin() == 16 ? kTerminalColour
                                     : static_cast<std::uint8_t>(most - blanks.begin());
}

void CellScreen::writeByRows(const ChangedCells& changed, const CellGrid& wanted,
                             CellEncoder& encoder, RowPath& path, std::string& out) const {
  for (int row = 0; row < kTextRows; ++row) {
    path.write(row, changed, wanted, placement_, encoder, out);
  }
}

void CellScreen::writeLinesFirst(ChangedCells& changed, const CellGrid& wanted,
                                 CellEncoder& encoder, std::string& out) const {
  // Shorter lines cost more in moves than their colour changes on each row.
  constexpr int kShortestLine = 6;
  auto at = [&](int row, int column) -> const TermCell& {
    return wanted[cellIndexOf(row, column)];
  };
  auto onLine = [&](int row, int column, const TermCell& cell) {
    return changed.test(cellIndexOf(row, column)) && at(row, column) == cell &&
           !erasableBlank(cell) && (column == 0 || !(at(row, column - 1) == cell)) &&
           (column + 1 == kTextColumns || !(at(row, column + 1) == cell));
  };
  for (int column = 0; column < kTextColumns; ++column) {
    for (int top = 0; top < kTextRows;) {
      const TermCell& cell = at(top, column);
      int bottom = top;
      while (bottom < kTextRows && onLine(bottom, column, cell)) ++bottom;
      if (bottom - top < kShortestLine) {
        top = std::max(bottom, top + 1);
        continue;
      }
      CellEncoder::Form forms[CellEncoder::kMostForms];
      const int count = encoder.alikeForms(cell, forms);
      const CellEncoder::Form* form = &forms[0];
      for (int other = 1; other < count; ++other) {
        if (encoder.putFormCost(forms[other], 1) < encoder.putFormCost(*form, 1)) {
          form = &forms[other];
        }
      }
      for (int row = top; row < bottom; ++row) {
        encoder.moveTo(out, placement_.top + row, placement_.left + column);
        encoder.putForm(out, *form, 1);
        changed.reset(cellIndexOf(row, column));
      }
      top = bottom;
    }
  }
}

void CellScreen::writeByColours(const CellGrid& before, const CellGrid& wanted,
                                CellEncoder& encoder, std::string& out,
                                std::size_t give_up_at) const {
  constexpr int kNone = -1;
  struct Colours {
    int foreground, background;  // kNone where the cell does not show it
    bool operator==(const Colours&) const = default;
  };
  // The colours of the form a cell is written in (the first of its forms, where it has two).
  auto coloursOf = [&encoder](const TermCell& cell) {
    CellEncoder::Form forms[CellEncoder::kMostForms];
    encoder.alikeForms(cell, forms);
    const CellEncoder::Form& form = forms[0];
    return Colours{form.symbol != U' ' ? form.foreground : kNone,
                   form.symbol != kFullBlock ? form.background : kNone};
  };
  struct Group {
    Colours colours;
    std::vector<std::size_t> cells;  // row by row, left to right
  };
  std::vector<Group> groups;
  // Each colour as 0-15, 16 for the terminal's own and 17 for none: an index into the groups.
  auto slot = [](int colour) {
    return colour == kNone ? std::size_t{17} : colour == kTerminalColour ? std::size_t{16}
                                                                         : static_cast<std::size_t>(colour & 0x0F);
  };
  std::array<std::int16_t, 18 * 18> group_at;
  group_at.fill(-1);
  for (std::size_t index = 0; index < kCellCount; ++index) {
    if (before[index] == wanted[index]) continue;
    const Colours colours = coloursOf(wanted[index]);
    std::int16_t& at = group_at[slot(colours.foreground) * 18 + slot(colours.background)];
    if (at < 0) {
      at = static_cast<std::int16_t>(groups.size());
      groups.push_back(Group{colours, {}});
    }
    groups[static_cast<std::size_t>(at)].cells.push_back(index);
  }
  // A block symbol whose complement can draw it joins the larger of its two groups.
  for (Group& group : groups) {
    if (group.colours.foreground == kNone || group.colours.background == kNone) continue;
    const Colours swapped{group.colours.background, group.colours.foreground};
    for (Group& other : groups) {
      if (!(other.colours == swapped) || other.cells.size() <= group.cells.size()) continue;
      std::vector<std::size_t> kept;
      for (std::size_t index : group.cells) {
        CellEncoder::Form forms[CellEncoder::kMostForms];
        if (encoder.alikeForms(wanted[index], forms) == 2) {
          other.cells.push_back(index);
        } else {
          kept.push_back(index);
        }
      }
      group.cells = std::move(kept);
      std::sort(other.cells.begin(), other.cells.end());
    }
  }
  std::erase_if(groups, [](const Group& group) { return group.cells.empty(); });

  auto change = [&encoder](const Colours& colours) {
    auto colour = [](int value) {
      return value == kNone ? std::nullopt : std::optional(static_cast<std::uint8_t>(value));
    };
    return encoder.colourChangeCost(colour(colours.foreground), colour(colours.background));
  };
  while (!groups.empty()) {
    // The group whose colours cost least to set from those in force; the larger of equals.
    auto next = std::min_element(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
      const std::size_t cost_a = change(a.colours), cost_b = change(b.colours);
      return cost_a != cost_b ? cost_a < cost_b : a.cells.size() > b.cells.size();
    });
    const std::vector<std::size_t> cells = std::move(next->cells);
    groups.erase(next);
    for (std::size_t first = 0; first < cells.size();) {
      if (out.size() >= give_up_at) return;
      // One run: the same row, column after column.
      std::size_t last = first;
      while (last + 1 < cells.size() && cells[last + 1] == cells[last] + 1 &&
             cells[last + 1] % kTextColumns != 0) {
        ++last;
      }
      const int row = static_cast<int>(cells[first] / kTextColumns);
      const int column = static_cast<int>(cells[first] % kTextColumns);
      encoder.moveTo(out, placement_.top + row, placement_.left + column);
      const TermCell& lead = wanted[cells[first]];
      const int count = static_cast<int>(last - first + 1);
      const auto blank = erasableBlank(lead);
      if (blank && std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(first),
                               cells.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                               [&](std::size_t index) { return wanted[index] == lead; }) &&
          encoder.eraseCellsCost(count, *blank) < encoder.colourChangeCost(std::nullopt, *blank) +
                                                     static_cast<std::size_t>(count)) {
        encoder.eraseCells(out, count, *blank);
      } else {
        for (std::size_t at = first; at <= last;) {
          std::size_t same = at;
          while (same + 1 <= last && wanted[cells[same + 1]] == wanted[cells[at]]) ++same;
          encoder.putRepeated(out, wanted[cells[at]], static_cast<int>(same - at + 1));
          at = same + 1;
        }
      }
      first = last + 1;
    }
  }
}

void CellScreen::write(const CellGrid& wanted, std::string& out) {
  // A screen whose contents are unknown is cleared first, in the blank most of its cells are;
  // then the cells are written row by row (their lines first, or not) or by their colours,
  // whichever gives fewer bytes. Fewer
  // cells than a row holds (a lit entry cell, a step of the prompt's slide) go row by row. Every
  // way writes every cell that differs, so the terminal then shows `wanted` whole; the ways are
  // tried on copies of the encoder alone, and the cells shown before are read, never copied.
  constexpr std::size_t kFewCells = kTextColumns;
  if (valid_) {
    std::size_t changed = 0;
    for (std::size_t index = 0; index < kCellCount && changed < kFewCells; ++index) {
      if (!(shown_[index] == wanted[index])) ++changed;
    }
    if (changed < kFewCells) {
      RowPath path(traits_);
      std::string bytes;
      writeByRows(changedCells(shown_, wanted), wanted, encoder_, path, bytes);
      finish(wanted, bytes, out);
      return;
    }
  }
  CellEncoder start = encoder_;
  std::string bytes;
  if (!valid_) {
    const std::uint8_t background = clearColourFor(wanted);
    start.eraseScreen(bytes, background);
    shown_.fill(blankOf(background));
  }
  const std::string prefix = bytes;
  const ChangedCells changed = changedCells(shown_, wanted);
  RowPath path(traits_);
  CellEncoder by_rows = start;
  writeByRows(changed, wanted, by_rows, path, bytes);
  encoder_ = by_rows;

  CellEncoder lines_first = start;
  std::string lines_bytes = prefix;
  ChangedCells rest = changed;
  writeLinesFirst(rest, wanted, lines_first, lines_bytes);
  if (rest != changed) {
    writeByRows(rest, wanted, lines_first, path, lines_bytes);
    if (lines_bytes.size() < bytes.size()) {
      bytes.swap(lines_bytes);
      encoder_ = lines_first;
    }
  }

  CellEncoder by_colours = start;
  std::string colour_bytes = prefix;
  writeByColours(shown_, wanted, by_colours, colour_bytes, bytes.size());
  if (colour_bytes.size() < bytes.size()) {
    bytes.swap(colour_bytes);
    encoder_ = by_colours;
  }
  finish(wanted, bytes, out);
}

void CellScreen::finish(const CellGrid& wanted, std::string& bytes, std::string& out) {
  if (!bytes.empty()) parkCursor(bytes);
  shown_ = wanted;
  shown_placement_ = placement_;
  valid_ = true;
  out += bytes;
}

void CellScreen::parkCursor(std::string& out) {
  if (!traits_.font_blocks) return;
  const int rows = placement_.terminal_rows > 0 ? placement_.terminal_rows
                                                : placement_.top + kTextRows;
  const int columns = placement_.terminal_columns > 0 ? placement_.terminal_columns
                                                      : placement_.left + kTextColumns;
  encoder_.moveTo(out, rows - 1, columns - 1);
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
  if (!before) {
    const LinesHandedDown lines = linesHandedDown(pixels);
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) {
        rendered_->cells[cellIndexOf(row, column)] =
            rendered_->renderer.render(cellAsShown(pixels, row, column, lines));
      }
    }
    rendered_->from = pixels.generation();
    return;
  }
  // A cell is drawn from its own pixels and those of the cells above and below it, and a cell
  // that hands its line down, or takes one, from the run of such cells along its row and the
  // cells under them (cellAsShown): only the cells one of those changed in are rendered again.
  ChangedCells changed, again;
  std::array<bool, kTextRows> row_changed{};
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      if (!pixels.cellChangedSince(*before, row, column)) continue;
      changed.set(cellIndexOf(row, column));
      row_changed[static_cast<std::size_t>(row)] = true;
      for (int near = std::max(0, row - 1); near <= std::min(kTextRows - 1, row + 1); ++near) {
        again.set(cellIndexOf(near, column));
      }
    }
  }
  for (int row = 0; row < kTextRows; ++row) {
    const bool below_changed = row + 1 < kTextRows && row_changed[static_cast<std::size_t>(row + 1)];
    if (!row_changed[static_cast<std::size_t>(row)] && !below_changed) continue;
    for (int first = 0; first < kTextColumns; ++first) {
      if (!mayHandLineDown(pixels, row, first)) continue;
      int last = first;
      while (last + 1 < kTextColumns && mayHandLineDown(pixels, row, last + 1)) ++last;
      // The run, the cells that end it and the cells under them.
      bool touched = false;
      for (int near = row; near <= std::min(kTextRows - 1, row + 1) && !touched; ++near) {
        for (int column = std::max(0, first - 1); column <= std::min(kTextColumns - 1, last + 1);
             ++column) {
          if (changed.test(cellIndexOf(near, column))) {
            touched = true;
            break;
          }
        }
      }
      if (touched) {
        for (int near = row; near <= std::min(kTextRows - 1, row + 1); ++near) {
          for (int column = first; column <= last; ++column) again.set(cellIndexOf(near, column));
        }
      }
      first = last;
    }
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      if (!again.test(cellIndexOf(row, column))) continue;
      rendered_->cells[cellIndexOf(row, column)] =
          rendered_->renderer.render(cellAsShown(pixels, row, column));
    }
  }
  rendered_->from = pixels.generation();
}

}  // namespace vesto
