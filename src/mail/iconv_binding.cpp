// Conversion through glibc's iconv.
#include "mail/iconv_binding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zel {

namespace {

class Converter {
 public:
  Converter(const std::string& from, const std::string& to)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (IsOpen()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

// glibc's ISO-2022-CN-EXT converter reads past the end of its input on some malformed texts
// (its count of input left wraps around); the built-in engine takes that charset instead.
bool IsKnownFaulty(const std::string& name) { return name.rfind("ISO-2022-CN-EXT", 0) == 0; }

}  // namespace

bool IconvConvert(std::string_view input, const std::string& from, const std::string& to,
                  bool flush, std::string& out) {
  out.clear();
  if (IsKnownFaulty(from) || IsKnownFaulty(to)) return false;
  Converter converter(from, to);
  if (!converter.IsOpen()) return false;

  // Spare zero bytes behind the input keep a converter that misjudges the end inside our buffer.
  std::vector<char> source(input.begin(), input.end());
  source.resize(input.size() + 16, '\0');
  std::vector<char> buffer(input.size() * 4 + 16);
  // A 16-bit source is skipped by whole units so that the rest stays aligned.
  const size_t unit = from.rfind("UCS-2", 0) == 0 ? 2 : 1;
  char* in = source.data();
  size_t in_left = input.size();
  while (true) {
    char* out_pos = buffer.data();
    size_t out_left = buffer.size();
    const size_t before = in_left;
    const size_t result = iconv(converter.Handle(), in_left > 0 ? &in : nullptr,
                                in_left > 0 ? &in_left : nullptr, &out_pos, &out_left);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    if (in_left > before) {  // the converter lost track of its input: keep nothing of it
      out.clear();
      return false;
    }
    out.append(buffer.data(), static_cast<size_t>(out_pos - buffer.data()));
    if (error == 0) {
      if (in_left > 0) continue;
      if (!flush) break;
      // The input is done: reset the shift state, writing its closing sequence.
      out_pos = buffer.data();
      out_left = buffer.size();
      iconv(converter.Handle(), nullptr, nullptr, &out_pos, &out_left);
      out.append(buffer.data(), static_cast<size_t>(out_pos - buffer.data()));
      break;
    }
    if (error == E2BIG) {
      if (in_left == before) buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == EILSEQ && in_left > 0) {
      // A byte iconv cannot take even with //IGNORE at this point: drop it and go on.
      if (in_left == before) {
        const size_t skip = std::min(in_left, unit);
        in += skip;
        in_left -= skip;
      }
      continue;
    }
    // EINVAL (an incomplete sequence at the end) or anything else: the rest is ignored.
    if (flush) {
      out_pos = buffer.data();
      out_left = buffer.size();
      iconv(converter.Handle(), nullptr, nullptr, &out_pos, &out_left);
      out.append(buffer.data(), static_cast<size_t>(out_pos - buffer.data()));
    }
    break;
  }
  return true;
}

}  // namespace zel
