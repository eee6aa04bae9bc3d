#include "platform/render/gl/PngWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

bool PngWriter::Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                      std::string& error) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    error = path + ": no picture to write";
    return false;
  }
  // Opening first gives the system's reason when the folder is missing or not writable.
  std::FILE* probe = std::fopen(path.c_str(), "wb");
  if (!probe) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    error = path + ": cannot write the PNG";
    std::remove(path.c_str());
    return false;
  }
  return true;
}
