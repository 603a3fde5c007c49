// The manager's working screen: the password list, the services title and box, the saved emblem
// image and the prompt line, in passes that dispatch one key each to a service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vesto {

// An image saved with getImage, owned for the whole run; empty when its buffer could not be had.
struct SavedImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
};

// Draws the heading and slot labels, runs the first-time setup when no table is found, then
// lists and serves in passes. Returns when the Exit service is chosen, with the table closed; a
// table that cannot be opened ends the program with kExitTableNotOpened.
void servicesMenu(std::span<const std::uint8_t> saved_emblem);

}  // namespace vesto
