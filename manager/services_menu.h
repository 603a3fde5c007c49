// The manager's working screen: the password list, the services title and box, the saved emblem
// image and the prompt line, in passes that dispatch one key each to a service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

namespace vesto {

// An image saved with getImage, owned for the whole run; empty when its buffer could not be had.
struct SavedImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
};

// What a pass draws from the open table before its prompt cycle: the ten slots, the services
// title and box slid in, the emblem image and the blank prompt line, which is left as the text
// window. `slot_text` holds one slot's text at a time and is wiped afterwards.
void drawServicesPass(std::FILE* table, std::span<char> slot_text,
                      std::span<const std::uint8_t> saved_emblem);

// Draws the heading and slot labels, runs the first-time setup when no table is found, then
// lists and serves in passes. Returns when the Exit service is chosen, with the table closed; a
// table that cannot be opened ends the program with kExitTableNotOpened.
void servicesMenu(std::span<const std::uint8_t> saved_emblem);

}  // namespace vesto
