// Reading a settings file whole: a regular file of at most 64 MiB, read without blocking on a FIFO
// or device. Used for Admin.ini and the credentials file.
#pragma once

#include <string>
#include <string_view>

namespace zel {

inline constexpr size_t kMaxSettingsFileSize = size_t{64} << 20;

// Fills `bytes` with the file at `path` (platform/whole_file.h). On failure returns false and sets
// `error` to the errno value (ENOENT missing, EACCES not readable, EISDIR or EINVAL not a regular
// file, EFBIG larger than kMaxSettingsFileSize, others as the system gives them).
bool ReadSettingsFile(const std::string& path, std::string& bytes, int& error);

// Whether the bytes are UTF-16 text (a byte-order mark FF FE or FE FF, or NUL bytes between the
// characters of the first line, as Windows editors save "Unicode"): the profile rules cannot read
// it, and reading it gives every default.
bool IsUtf16Text(std::string_view bytes);

// What to tell about a settings file in UTF-16 (Windows-1252): what it is and what to do.
std::string Utf16FileProblem();

// Why a settings file could not be read, in the technician's words (Windows-1252; the system's own
// error texts depend on the locale): "o arquivo não existe", "sem permissão de leitura", ...
std::string SettingsFileFailure(int error);

}  // namespace zel
