// Where a received line ends: the pure scan behind TBlockingSocket::ReceiveUntil.
//
// Two modes. With line-end conversion, the first CR or LF ends the line; CR LF and LF CR count as
// one two-byte end, and a lone CR or LF that is the very last byte of the data counts as a one-byte
// end whose partner may still arrive in the next packet (the caller remembers which one it was).
// Without conversion, the first occurrence of the terminator text ends the line.
#pragma once

#include <cstddef>
#include <string_view>

namespace zel {

struct TLineEnd {
  bool Found = false;
  std::size_t Position = 0;  // index of the first byte of the end
  std::size_t Length = 0;    // bytes the end occupies
  bool LoneCrAtEnd = false;  // the end is a CR that is the last byte of the data
  bool LoneLfAtEnd = false;  // the end is a LF that is the last byte of the data
};

// The first line end in `data`; `convert_line_end` selects the mode described above. An empty
// terminator outside conversion mode never matches.
TLineEnd FindLineEnd(std::string_view data, bool convert_line_end, std::string_view terminator);

}  // namespace zel
