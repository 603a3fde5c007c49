// Streams on host files as the programs open them: fopen's mode strings over open(2), with files
// created readable and writable by their owner only, the length of an open stream, and putting
// a file back as it was after a failed write.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>

namespace vesto {

// Modes "r", "w", "a", each with optional "+" and "b", and "x" for "w" and "a" (the file is
// created, never one that stands, nor through a symbolic link: EEXIST), in any order; nullptr with
// errno (EINVAL for a mode it does not know, and for a name that is no regular file: a FIFO, a
// socket or a device is refused at once, never waited on).
std::FILE* openStream(const std::filesystem::path& path, const char* mode);

long streamLength(std::FILE* stream);  // bytes, or -1 with errno; the position is kept
int syncStream(std::FILE* stream);    // fflush, then fsync: 0, or -1 with errno
// Drops what the stream buffers unwritten, cuts the file to `length` bytes and writes `bytes` at
// `offset` through the descriptor: 0, or -1 with errno. The stream is fit only to be closed.
int restoreStream(std::FILE* stream, long length, long offset, std::span<const char> bytes);

}  // namespace vesto
