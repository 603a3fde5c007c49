// Shared by the painter tests: shows a region of a Framebuffer as rows of palette digits (0-9,
// a-f), so that expected pictures can be written as strings and a mismatch prints both pictures
// side by side with the differing rows marked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"

namespace vesto::painter_test {

inline constexpr PixelRect kNoPixels{0, 0, -1, -1};  // for untouchedOutside over the whole screen

// Off-screen pixels show as '.'.
inline std::vector<std::string> renderRows(const Framebuffer& pixels, int left, int top, int width,
                                           int height) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::string> rows;
  for (int y = top; y < top + height; ++y) {
    std::string row;
    for (int x = left; x < left + width; ++x) {
      row += Framebuffer::contains(x, y) ? kDigits[pixels.at(x, y) & 0x0F] : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

// Paints a picture of palette digits with its top-left pixel at screen (left, top).
inline void paintRows(Framebuffer& pixels, int left, int top,
                      const std::vector<std::string>& rows) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      const int colour = std::stoi(std::string(1, rows[row][column]), nullptr, 16);
      pixels.set(left + static_cast<int>(column), top + static_cast<int>(row),
                 static_cast<std::uint8_t>(colour));
    }
  }
}

inline std::string sideBySide(const std::vector<std::string>& expected,
                              const std::vector<std::string>& actual) {
  std::size_t width = 8;
  for (const auto& row : expected) width = std::max(width, row.size());
  std::ostringstream out;
  out << "  " << std::string("expected") << std::string(width - 8 + 3, ' ') << "actual\n";
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "";
    const std::string got = i < actual.size() ? actual[i] : "";
    out << "  " << want << std::string(width - want.size() + 3, ' ') << got;
    if (want != got) out << "   <- row " << i;
    out << '\n';
  }
  return out.str();
}

// The region whose top-left screen pixel is (left, top) and whose size is that of `expected`.
inline ::testing::AssertionResult showsRows(const Framebuffer& pixels, int left, int top,
                                            const std::vector<std::string>& expected) {
  const int width = expected.empty() ? 0 : static_cast<int>(expected.front().size());
  const auto actual = renderRows(pixels, left, top, width, static_cast<int>(expected.size()));
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "region at (" << left << "," << top << "):\n"
                                       << sideBySide(expected, actual);
}

// Every screen pixel outside `region` has colour `colour`; reports the first few that do not.
inline ::testing::AssertionResult untouchedOutside(const Framebuffer& pixels,
                                                   const PixelRect& region, int colour) {
  int wrong = 0;
  std::ostringstream out;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (region.contains(x, y) || pixels.at(x, y) == colour) continue;
      if (wrong++ < 5) out << " (" << x << "," << y << ")=" << int{pixels.at(x, y)};
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << wrong << " pixels outside (" << region.left << "," << region.top << ")-("
         << region.right << "," << region.bottom << ") are not " << colour << ":" << out.str();
}

// The screen pixels that differ between two framebuffers, as "(x,y) a/b" (first few).
inline ::testing::AssertionResult samePixels(const Framebuffer& actual,
                                             const Framebuffer& expected) {
  int differing = 0;
  std::ostringstream out;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (actual.at(x, y) == expected.at(x, y)) continue;
      if (differing++ < 8) {
        out << " (" << x << "," << y << ") " << int{actual.at(x, y)} << " not "
            << int{expected.at(x, y)};
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ:" << out.str();
}

}  // namespace vesto::painter_test
