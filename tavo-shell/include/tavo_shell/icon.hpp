#pragma once
// An icon image as the toolkit takes it: straight (not premultiplied) RGBA, 8 bits per
// channel, rows packed without padding.

#include <cstdint>
#include <vector>

namespace tavo_shell {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace tavo_shell
