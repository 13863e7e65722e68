// The system's iconv (glibc iconv_open/iconv/iconv_close) as the first conversion engine of
// `TranscodeText`. A converter is opened per call and always closed again.
//
// IconvConvert converts the whole input; bytes iconv rejects are skipped (so the call never fails
// half way), the output grows as needed, and with `flush` a stateful target (ISO-2022-*, UTF-7)
// is brought back to its initial state at the end. It returns false only when iconv has no
// converter between the two names, and then leaves `out` empty.
#pragma once

#include <string>
#include <string_view>

namespace zel {

bool IconvConvert(std::string_view input, const std::string& from, const std::string& to,
                  bool flush, std::string& out);

}  // namespace zel
