// The cheapest path along a row: a search over the terminal's states (colours in force, the
// cursor) column by column, left to right, each state reached by the fewest bytes kept, and the
// steps of the cheapest one to the row's end written out. Steps are weighed on copies of the
// encoder by their lengths alone; only the chosen ones are written.
#include "platform/terminal/row_path.h"

#include <algorithm>
#include <cstdint>

namespace vesto {

void RowPath::reach(int column, const Node& node) {
  Reaching& there = reaching_[static_cast<std::size_t>(column)];
  int dearest = -1;
  for (int slot = 0; slot < there.count; ++slot) {
    Node& known = nodes_[static_cast<std::size_t>(there.nodes[static_cast<std::size_t>(slot)])];
    if (known.encoder.sameState(node.encoder)) {
      if (node.bytes < known.bytes) known = node;
      return;
    }
    if (dearest < 0 || known.bytes > nodes_[static_cast<std::size_t>(
                                            there.nodes[static_cast<std::size_t>(dearest)])]
                                          .bytes) {
      dearest = slot;
    }
  }
  if (there.count < kMostStates) {
    there.nodes[static_cast<std::size_t>(there.count++)] = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    return;
  }
  Node& replaced = nodes_[static_cast<std::size_t>(there.nodes[static_cast<std::size_t>(dearest)])];
  if (node.bytes < replaced.bytes) replaced = node;
}

void RowPath::write(int row, const ChangedCells& changed_cells, const CellGrid& wanted,
                    const CellPlacement& placement, CellEncoder& encoder, std::string& out) {
  const std::size_t row_start = cellIndexOf(row, 0);
  auto cell = [&](int column) -> const TermCell& {
    return wanted[row_start + static_cast<std::size_t>(column)];
  };
  auto changed = [&](int column) {
    return changed_cells.test(row_start + static_cast<std::size_t>(column));
  };
  auto nextChanged = [&](int column) {
    while (column < kTextColumns && !changed(column)) ++column;
    return column;
  };
  const int first = nextChanged(0);
  if (first == kTextColumns) return;
  const int terminal_row = placement.top + row;
  auto terminalColumn = [&](int column) { return placement.left + column; };

  nodes_.clear();
  for (Reaching& there : reaching_) there.count = 0;
  nodes_.push_back(Node{encoder, 0, -1, {Step::Start, 0, 0, {}, -1}});
  {
    Node moved{encoder, encoder.moveCost(terminal_row, terminalColumn(first)), 0,
               {Step::Move, first, 0, {}, -1}};
    moved.encoder.assumeMoved(terminal_row, terminalColumn(first));
    reach(first, moved);
  }

  for (int column = first; column < kTextColumns; ++column) {
    // Nodes reached from here go to later columns only, so this column's list stays as it is
    // meanwhile.
    const Reaching& here = reaching_[static_cast<std::size_t>(column)];
    const TermCell& wanted_cell = cell(column);
    const bool changes = changed(column);
    // The same cell again, up to the last of them to change: written once and repeated.
    int run_end = column + 1;
    int last = column;
    if (changes) {
      while (run_end < kTextColumns && cell(run_end) == wanted_cell) {
        if (changed(run_end)) last = run_end;
        ++run_end;
      }
    }
    const int next = nextChanged(last + 1);
    // The forms depend on the cell and the terminal alone.
    CellEncoder::Form forms[CellEncoder::kMostForms];
    const int form_count = encoder.alikeForms(wanted_cell, forms);
    for (int slot = 0; slot < here.count; ++slot) {
      const int index = here.nodes[static_cast<std::size_t>(slot)];
      // Nodes are never moved (room for them all is made first), and the ones reached from here
      // lie in later columns: this one stays as it is.
      const Node& node = nodes_[static_cast<std::size_t>(index)];
      auto step = [&](Step taken, std::size_t bytes, const CellEncoder& after) {
        return Node{after, node.bytes + bytes, index, taken};
      };

      if (!changes) {
        if (next == kTextColumns) {
          reach(kEnd, node);
          continue;
        }
        // Over the cells that stay, by a cursor move, or by writing them again.
        CellEncoder moved = node.encoder;
        const std::size_t move_bytes = moved.moveCost(terminal_row, terminalColumn(next));
        moved.assumeMoved(terminal_row, terminalColumn(next));
        reach(next, step({Step::Move, next, 0, {}, -1}, move_bytes, moved));
        // Every cell written costs a byte at least, and colours set on the way cost no less than
        // set where they are needed: writing more cells than the move's bytes never pays.
        if (static_cast<std::size_t>(next - column) > move_bytes) continue;
        for (int form = 0; form < form_count; ++form) {
          CellEncoder after = node.encoder;
          const std::size_t bytes = after.putFormCost(forms[form], 1);
          after.assumePut(forms[form], 1);
          reach(column + 1, step({Step::Put, column, 1, forms[form], -1}, bytes, after));
        }
        continue;
      }

      const int count = last - column + 1;
      for (int form = 0; form < form_count; ++form) {
        CellEncoder after = node.encoder;
        const std::size_t bytes = after.putFormCost(forms[form], count);
        after.assumePut(forms[form], count);
        reach(last + 1, step({Step::Put, column, count, forms[form], -1}, bytes, after));
      }

      // Blanks the terminal can erase to: erased, the cursor staying, then moved on.
      const bool blank = wanted_cell.symbol == U' ' &&
                         wanted_cell.foreground == wanted_cell.background &&
                         node.encoder.canErase(wanted_cell.background);
      if (!blank) continue;
      const std::uint8_t background = wanted_cell.background;
      const CellEncoder::Form erased{U' ', background, background};
      {
        CellEncoder after = node.encoder;
        std::size_t bytes = after.eraseCellsCost(count, background);
        after.assumeErased(background);
        if (next < kTextColumns) {
          bytes += after.moveCost(terminal_row, terminalColumn(next));
          after.assumeMoved(terminal_row, terminalColumn(next));
        }
        reach(next, step({Step::EraseCells, column, count, erased, next < kTextColumns ? next : -1},
                         bytes, after));
      }
      // Erasing to the line's end erases beyond the cells too, where the terminal's own
      // background stands unless the cells reach its right edge.
      const bool to_line_end =
          next == kTextColumns && run_end == kTextColumns &&
          (background == kTerminalColour || placement.terminal_columns == 0 ||
           placement.left + kTextColumns == placement.terminal_columns);
      if (to_line_end) {
        CellEncoder after = node.encoder;
        const std::size_t bytes = after.eraseToLineEndCost(background);
        after.assumeErased(background);
        reach(kEnd, step({Step::EraseToLineEnd, column, 0, erased, -1}, bytes, after));
      }
    }
  }

  const Reaching& ends = reaching_[kEnd];
  int cheapest = ends.nodes[0];
  for (int slot = 1; slot < ends.count; ++slot) {
    const int index = ends.nodes[static_cast<std::size_t>(slot)];
    const std::size_t bytes = nodes_[static_cast<std::size_t>(index)].bytes;
    if (bytes < nodes_[static_cast<std::size_t>(cheapest)].bytes) cheapest = index;
  }
  replay(cheapest, row, placement, encoder, out);
}

void RowPath::replay(int last, int row, const CellPlacement& placement, CellEncoder& encoder,
                     std::string& out) {
  path_.clear();
  for (int index = last; index > 0; index = nodes_[static_cast<std::size_t>(index)].parent) {
    path_.push_back(index);
  }
  const int terminal_row = placement.top + row;
  for (auto at = path_.rbegin(); at != path_.rend(); ++at) {
    const Step& step = nodes_[static_cast<std::size_t>(*at)].step;
    switch (step.kind) {
      case Step::Start:
        break;
      case Step::Move:
        encoder.moveTo(out, terminal_row, placement.left + step.column);
        break;
      case Step::Put:
        encoder.putForm(out, step.form, step.count);
        break;
      case Step::EraseCells:
        encoder.eraseCells(out, step.count, step.form.background);
        if (step.then_to >= 0) encoder.moveTo(out, terminal_row, placement.left + step.then_to);
        break;
      case Step::EraseToLineEnd:
        encoder.eraseToLineEnd(out, step.form.background);
        break;
    }
  }
}

}  // namespace vesto
