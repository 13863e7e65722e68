// Reads the pixels of an 8-bit RGB or RGBA PNG (what a browser's screenshot writes), so that a test
// can check what was actually drawn. Raises std::runtime_error on anything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

struct PngPixels {
  uint32_t Width = 0, Height = 0;
  std::vector<uint32_t> Rgb;  // 0xRRGGBB per pixel, row by row

  // How many pixels have exactly this colour.
  size_t Count(uint32_t rgb) const;
};

PngPixels ReadPng(const std::string& path);

}  // namespace zel::test
