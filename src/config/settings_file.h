// Reading a settings file whole: a regular file of at most 64 MiB, read without blocking on a FIFO
// or device. Used for Admin.ini and the credentials file.
#pragma once

#include <string>

namespace zel {

inline constexpr size_t kMaxSettingsFileSize = size_t{64} << 20;

// Fills `bytes` with the file at `path` (platform/whole_file.h). On failure returns false and sets
// `error` to the errno value (ENOENT missing, EACCES not readable, EISDIR or EINVAL not a regular
// file, EFBIG larger than kMaxSettingsFileSize, others as the system gives them).
bool ReadSettingsFile(const std::string& path, std::string& bytes, int& error);

// Why a settings file could not be read, in the technician's words (Windows-1252; the system's own
// error texts depend on the locale): "o arquivo não existe", "sem permissão de leitura", ...
std::string SettingsFileFailure(int error);

}  // namespace zel
