// The manager's start-up: the opening picture, the blue floods, the saved emblem image and the
// framed title screen, then the services menu until the Exit service.
#pragma once

#include <memory>

#include "manager/services_menu.h"

namespace vesto {

inline constexpr int kTitleBufferSize = 50;
inline constexpr int kTitleRow = 4;

// The column at which a title of `length` characters stands centred in the title bar.
constexpr int titleColumn(int length) { return (78 - length) / 2 + 3; }

// The opening picture, its pause and blue flood, then the framed title screen over it; returns the
// emblem image saved on blue. Takes the title buffer and gives it back once the title is written.
SavedImage drawTitleScreen(std::unique_ptr<char[]> title);

// The whole run of vestoadm; returns its exit status (0), unless a failure ends it first.
int runManager();

}  // namespace vesto
