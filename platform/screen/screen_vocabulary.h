// The words every wing and the programs share for the screen: its size in pixels and in 8 x 8
// text cells, and the painter's choices of outline or fill and of how a saved image is put back.
// Names only, no functions: common/screen.h includes it, and any wing may.
#pragma once

namespace vesto {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;
inline constexpr int kCellSize = 8;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

enum class ShapeControl : int { Outline = 2, Filled = 3 };
enum class PutImageAction : int { And = 1, Copy = 3 };

}  // namespace vesto
