#pragma once
// Writes RGBA pictures as PNG files.
#include <cstdint>
#include <string>
#include <vector>

class PngWriter {
 public:
  // rgba: width * height * 4 bytes, top row first. False with the reason naming the file.
  static bool Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                    std::string& error);
};
