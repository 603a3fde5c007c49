// The cheapest path along a row: a search over the terminal's states (colours in force, the
// cursor) column by column, left to right, each state reached by the fewest bytes kept, and the
// steps of the cheapest one to the row's end written out.
#include "platform/terminal/row_path.h"

#include <algorithm>
#include <cstdint>

#include "platform/terminal/block_symbols.h"

namespace vesto {

void RowPath::reach(int column, const Node& node) {
  std::vector<int>& there = reaching_[static_cast<std::size_t>(column)];
  for (int index : there) {
    Node& known = nodes_[static_cast<std::size_t>(index)];
    if (!known.encoder.sameState(node.encoder)) continue;
    if (node.bytes < known.bytes) known = node;
    return;
  }
  there.push_back(static_cast<int>(nodes_.size()));
  nodes_.push_back(node);
}

void RowPath::write(int row, const CellGrid& before, const CellGrid& wanted,
                    const CellPlacement& placement, CellEncoder& encoder, std::string& out) {
  auto cell = [&](int column) -> const TermCell& { return wanted[cellIndexOf(row, column)]; };
  auto changed = [&](int column) {
    const std::size_t index = cellIndexOf(row, column);
    return !(before[index] == wanted[index]);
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
  reaching_.resize(kEnd + 1);
  for (std::vector<int>& there : reaching_) there.clear();
  // Every step is tried on a copy of the encoder, its bytes counted and dropped; the cheapest
  // path's steps are written again at the end.
  std::string& ignored = scratch_;
  {
    nodes_.push_back(Node{encoder, 0, -1, {Step::Start, 0, 0, {}, -1}});
    Node moved{encoder, encoder.moveCost(terminal_row, terminalColumn(first)), 0,
               {Step::Move, first, 0, {}, -1}};
    moved.encoder.moveTo(ignored, terminal_row, terminalColumn(first));
    reach(first, moved);
  }

  for (int column = first; column < kTextColumns; ++column) {
    // Nodes reached from here go to later columns only, so this list stays as it is meanwhile;
    // each node is copied, as reaching others may move the nodes.
    const std::vector<int>& here = reaching_[static_cast<std::size_t>(column)];
    for (int index : here) {
      const Node node = nodes_[static_cast<std::size_t>(index)];
      ignored.clear();
      auto from = [&](Step step, std::size_t bytes, const CellEncoder& after) {
        return Node{after, node.bytes + bytes, index, step};
      };
      const TermCell& wanted_cell = cell(column);
      CellEncoder::Form forms[CellEncoder::kMostForms];
      const int form_count = node.encoder.alikeForms(wanted_cell, forms);

      if (!changed(column)) {
        const int next = nextChanged(column);
        if (next == kTextColumns) {
          reach(kEnd, node);
          continue;
        }
        // Over the cells that stay, by a cursor move, or by writing them again.
        CellEncoder moved = node.encoder;
        const std::size_t move_bytes = moved.moveCost(terminal_row, terminalColumn(next));
        moved.moveTo(ignored, terminal_row, terminalColumn(next));
        reach(next, from({Step::Move, next, 0, {}, -1}, move_bytes, moved));
        for (int form = 0; form < form_count; ++form) {
          CellEncoder after = node.encoder;
          const std::size_t bytes = after.putFormCost(forms[form], 1);
          after.putForm(ignored, forms[form], 1);
          reach(column + 1, from({Step::Put, column, 1, forms[form], -1}, bytes, after));
        }
        continue;
      }

      // The same cell again, up to the last of them to change: written once and repeated.
      int run_end = column + 1;
      int last = column;
      while (run_end < kTextColumns && cell(run_end) == wanted_cell) {
        if (changed(run_end)) last = run_end;
        ++run_end;
      }
      const int count = last - column + 1;
      for (int form = 0; form < form_count; ++form) {
        CellEncoder after = node.encoder;
        const std::size_t bytes = after.putFormCost(forms[form], count);
        after.putForm(ignored, forms[form], count);
        reach(last + 1, from({Step::Put, column, count, forms[form], -1}, bytes, after));
      }

      // Blanks the terminal can erase to: erased, the cursor staying, then moved on.
      const bool blank = wanted_cell.symbol == U' ' &&
                         wanted_cell.foreground == wanted_cell.background &&
                         node.encoder.canErase(wanted_cell.background);
      if (!blank) continue;
      const std::uint8_t background = wanted_cell.background;
      const CellEncoder::Form erased{U' ', background, background};
      const int next = nextChanged(last + 1);
      {
        CellEncoder after = node.encoder;
        std::size_t bytes = after.eraseCellsCost(count, background);
        after.eraseCells(ignored, count, background);
        if (next < kTextColumns) {
          bytes += after.moveCost(terminal_row, terminalColumn(next));
          after.moveTo(ignored, terminal_row, terminalColumn(next));
        }
        reach(next, from({Step::EraseCells, column, count, erased, next < kTextColumns ? next : -1},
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
        after.eraseToLineEnd(ignored, background);
        reach(kEnd, from({Step::EraseToLineEnd, column, 0, erased, -1}, bytes, after));
      }
    }
  }

  const std::vector<int>& ends = reaching_[kEnd];
  const int cheapest = *std::min_element(ends.begin(), ends.end(), [this](int a, int b) {
    return nodes_[static_cast<std::size_t>(a)].bytes < nodes_[static_cast<std::size_t>(b)].bytes;
  });
  replay(cheapest, row, placement, encoder, out);
}

void RowPath::replay(int last, int row, const CellPlacement& placement, CellEncoder& encoder,
                     std::string& out) {
  std::vector<int> path;
  for (int index = last; index > 0; index = nodes_[static_cast<std::size_t>(index)].parent) {
    path.push_back(index);
  }
  const int terminal_row = placement.top + row;
  for (auto at = path.rbegin(); at != path.rend(); ++at) {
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
