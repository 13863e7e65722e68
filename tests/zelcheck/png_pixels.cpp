/*
 * Decodes a PNG file into packed 0xRRGGBB pixels. ReadPng loads the whole file and checks the
 * 8-byte signature. It then walks the chunks, taking size and colour type from IHDR and joining
 * every IDAT payload, and inflates the joined stream with zlib's uncompress into one filter byte
 * plus one row of bytes per scanline. Last, it undoes each row's filter against the row above and
 * drops any alpha byte, and PngPixels::Count counts exact matches over the result. Only 8-bit RGB
 * or RGBA without interlace is accepted; anything else throws std::runtime_error.
 */
#include "png_pixels.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zel::test {

namespace {

// PNG stores chunk lengths and header fields big-endian; for example, bytes 00 00 01 F4 give 500.
uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Picks whichever of left (a), above (b) or upper-left (c) is nearest to a + b - c, with ties
// going to a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is chosen.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

size_t PngPixels::Count(uint32_t rgb) const { return std::count(Rgb.begin(), Rgb.end(), rgb); }

PngPixels ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), {});
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin()))
    throw std::runtime_error(path + " is not a PNG file");
  PngPixels png;
  unsigned channels = 0;
  std::vector<unsigned char> compressed;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12 bytes of
  // overhead. The CRC is not checked, and fewer than 12 trailing bytes end the loop.
  for (size_t pos = 8; pos + 12 <= file.size();) {
    const uint32_t length = BigEndian32(&file[pos]);
    // Compared against the bytes left instead of summing pos + 12 + length, so a huge length
    // cannot wrap the sum and pass.
    if (length > file.size() - pos - 12) throw std::runtime_error(path + ": truncated chunk");
    const std::string type(file.begin() + static_cast<long>(pos) + 4,
                           file.begin() + static_cast<long>(pos) + 8);
    const unsigned char* data = &file[pos + 8];
    if (type == "IHDR") {
      png.Width = BigEndian32(data);
      png.Height = BigEndian32(data + 4);
      // IHDR bytes 8, 9 and 12 are bit depth, colour type and interlace method; colour type 2 is
      // RGB and 6 is RGBA.
      if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0)
        throw std::runtime_error(path + ": only 8-bit RGB or RGBA without interlace is read");
      channels = data[9] == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The IDAT payloads form a single zlib stream only when joined in file order.
      compressed.insert(compressed.end(), data, data + length);
    }
    pos += 12 + length;
  }
  // The 20000 cap bounds the buffer allocated next; a file with no IHDR leaves channels at 0 and
  // lands here.
  if (channels == 0 || png.Width == 0 || png.Height == 0 || png.Width > 20000 || png.Height > 20000)
    throw std::runtime_error(path + ": no usable image header");
  const size_t stride = size_t{png.Width} * channels;
  // Every scanline carries a leading filter-type byte, hence stride + 1. For example, a 2x2 RGBA
  // image inflates to (8 + 1) * 2 = 18 bytes.
  std::vector<unsigned char> raw((stride + 1) * png.Height);
  uLongf raw_size = raw.size();
  // The inflated size must match exactly, so a stream that stops short or does not fit the buffer
  // is rejected.
  if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK ||
      raw_size != raw.size())
    throw std::runtime_error(path + ": image data does not inflate to its size");
  // The filters treat the row above the first one as zeros, which the zero-filled previous
  // provides.
  std::vector<unsigned char> previous(stride, 0), row(stride);
  png.Rgb.reserve(size_t{png.Width} * png.Height);
  for (uint32_t y = 0; y < png.Height; ++y) {
    const unsigned char* line = &raw[y * (stride + 1)];
    const unsigned filter = line[0];
    for (size_t x = 0; x < stride; ++x) {
      // a is the same channel one pixel to the left, b is the byte above and c is the byte
      // above-left. Left of the first pixel, a and c count as zero.
      const int a = x >= channels ? row[x - channels] : 0, b = previous[x],
                c = x >= channels ? previous[x - channels] : 0;
      const int predictor = filter == 0   ? 0
                            : filter == 1 ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : -1;
      if (predictor < 0) throw std::runtime_error(path + ": unknown row filter");
      // The cast wraps the sum modulo 256, which is how PNG defines filter reconstruction.
      row[x] = static_cast<unsigned char>(line[1 + x] + predictor);
    }
    // Steps by the channel count, so for RGBA the alpha byte at x + 3 is skipped.
    for (size_t x = 0; x < stride; x += channels)
      png.Rgb.push_back(uint32_t{row[x]} << 16 | uint32_t{row[x + 1]} << 8 | row[x + 2]);
    // The next row predicts from the reconstructed bytes, not from the filtered ones.
    previous = row;
  }
  return png;
}

}  // namespace zel::test
