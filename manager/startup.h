// The manager's start-up: the opening picture, the blue floods, the saved emblem image and the
// framed title screen, then the services menu until the Exit service.
#pragma once

namespace vesto {

inline constexpr int kTitleBufferSize = 50;
inline constexpr int kTitleRow = 4;

// The column at which a title of `length` characters stands centred in the title bar.
constexpr int titleColumn(int length) { return (78 - length) / 2 + 3; }

// The whole run of vestoadm; returns its exit status (0), unless a failure ends it first.
int runManager();

}  // namespace vesto
