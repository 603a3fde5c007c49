// Streams on host files as the programs open them: fopen's mode strings over open(2), with files
// created readable and writable by their owner only, and the length of an open stream.
#pragma once

#include <cstdio>
#include <filesystem>

namespace vesto {

// Modes "r", "w", "a", each with optional "+" and "b" in either order; nullptr with errno
// (EINVAL for a mode it does not know).
std::FILE* openStream(const std::filesystem::path& path, const char* mode);

long streamLength(std::FILE* stream);  // bytes, or -1 with errno; the position is kept
int syncStream(std::FILE* stream);    // fflush, then fsync: 0, or -1 with errno

}  // namespace vesto
