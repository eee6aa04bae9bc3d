#pragma once
// Writes RGBA pictures as PNG files, one picture or an animated series.
#include <cstdint>
#include <string>
#include <vector>

class PngWriter {
 public:
  // rgba: width * height * 4 bytes, top row first. False with the reason naming the file.
  static bool Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                    std::string& error);
  // An animated PNG of the pictures in turn, each shown delayNumerator / delayDenominator seconds,
  // looping; viewers that know only plain PNG show the first.
  static bool WriteAnimated(const std::string& path, int width, int height,
                            const std::vector<std::vector<uint8_t>>& pictures, int delayNumerator,
                            int delayDenominator, std::string& error);
};
