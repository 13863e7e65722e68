// Reading a whole file into memory, bounded: a regular file is read to its end without blocking on
// a FIFO or a device, and refused when it holds more than the caller's limit. Every reader of a
// whole file (settings, the closing record, certificates, a mail body) goes through here.
//
// Nothing raises: the outcome is 0 or an errno value, and the caller says what it means.
#pragma once

#include <cstddef>
#include <string>

namespace zel {

// Reads the regular file at `path` into `bytes`. Returns 0, or an errno value: ENOENT missing,
// EACCES not readable, EISDIR or EINVAL not a regular file, EFBIG more than `max_bytes` bytes, any
// other as the system gives it. On failure `bytes` is empty.
int ReadWholeFile(const std::string& path, std::size_t max_bytes, std::string& bytes);
// The same over a descriptor the caller opened (and keeps: it is not closed), from its current
// position.
int ReadWholeFile(int fd, std::size_t max_bytes, std::string& bytes);

}  // namespace zel
