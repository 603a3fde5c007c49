// The text state and its two writers: outText, which stays inside the text window and wraps or
// clips at its right edge, and the console, the PC teletype that writes over the whole screen.
// Both move the one cursor, so console output goes on where outText stopped and back.
#include "platform/screen/text_output.h"

#include <algorithm>
#include <utility>

#include "platform/screen/screen_vocabulary.h"

namespace vesto {
namespace {

constexpr CellRect kWholeScreen{1, 1, kTextRows, kTextColumns};
constexpr int kDefaultColour = 15;

}  // namespace

TextOutput::TextOutput(CellSurface& surface, std::function<void()> ring_bell)
    : surface_(&surface), ring_bell_(std::move(ring_bell)) {}

void TextOutput::reset() {
  window_ = kWholeScreen;
  cursor_row_ = window_.top;
  cursor_column_ = window_.left;
  colour_ = kDefaultColour;
}

void TextOutput::setSurface(CellSurface& surface) { surface_ = &surface; }

void TextOutput::setWindow(int row1, int column1, int row2, int column2) {
  const auto [top, bottom] = std::minmax(row1, row2);
  const auto [left, right] = std::minmax(column1, column2);
  window_ = CellRect{std::clamp(top, 1, kTextRows), std::clamp(left, 1, kTextColumns),
                     std::clamp(bottom, 1, kTextRows), std::clamp(right, 1, kTextColumns)};
  cursor_row_ = window_.top;
  cursor_column_ = window_.left;
}

void TextOutput::setPosition(int row, int column) {
  const int height = window_.bottom - window_.top + 1;
  const int width = window_.right - window_.left + 1;
  cursor_row_ = window_.top + std::clamp(row, 1, height) - 1;
  cursor_column_ = window_.left + std::clamp(column, 1, width) - 1;
}

void TextOutput::setColor(int colour) { colour_ = colour & 0x0F; }

void TextOutput::clearWindow() {
  surface_->clearCells(window_);
  cursor_row_ = window_.top;
  cursor_column_ = window_.left;
}

void TextOutput::outText(std::string_view text) {
  // Console output may have left the cursor anywhere on the screen; column right + 1 is kept,
  // as it means "the right edge has been filled" and decides wrapping below.
  cursor_row_ = std::clamp(cursor_row_, window_.top, window_.bottom);
  cursor_column_ = std::clamp(cursor_column_, window_.left, window_.right + 1);

  auto nextRow = [this] {
    if (cursor_row_ < window_.bottom) {
      ++cursor_row_;
    } else {
      surface_->scrollUp(window_);
    }
  };

  for (const char character : text) {
    if (character == '\n') {
      cursor_column_ = window_.left;
      nextRow();
      continue;
    }
    if (character == '\r') {
      cursor_column_ = window_.left;
      continue;
    }
    if (cursor_column_ > window_.right) {
      if (!wrap_) return;  // clipped at the edge: nothing more of this string is shown
      cursor_column_ = window_.left;
      nextRow();
    }
    surface_->paintCell(cursor_row_, cursor_column_, static_cast<std::uint8_t>(character), colour_);
    ++cursor_column_;
  }
}

void TextOutput::consoleWrite(std::string_view text, bool newline_returns) {
  // The teletype knows only the screen: the text window neither bounds nor scrolls it.
  cursor_row_ = std::clamp(cursor_row_, 1, kTextRows);
  cursor_column_ = std::clamp(cursor_column_, 1, kTextColumns + 1);

  auto nextRow = [this] {
    if (cursor_row_ < kTextRows) {
      ++cursor_row_;
    } else {
      surface_->scrollUp(kWholeScreen);
    }
  };

  for (const char character : text) {
    switch (character) {
      case '\a':
        if (ring_bell_) ring_bell_();
        break;
      case '\b':
        if (cursor_column_ > 1) --cursor_column_;
        break;
      case '\r':
        cursor_column_ = 1;
        break;
      case '\n':
        if (newline_returns) cursor_column_ = 1;
        nextRow();
        break;
      default:
        if (cursor_column_ > kTextColumns) {
          cursor_column_ = 1;
          nextRow();
        }
        surface_->paintCell(cursor_row_, cursor_column_, static_cast<std::uint8_t>(character),
                            colour_);
        ++cursor_column_;
        break;
    }
  }
}

}  // namespace vesto
