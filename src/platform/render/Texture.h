#pragma once
// A small texture made in code (the 1 x 9 background gradient, generated icons).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Math.h"

enum class TextureFilter { POINT, BILINEAR };
enum class TextureWrap { CLAMP, REPEAT };

struct Texture {
  int width = 0;
  int height = 0;
  TextureFilter filter = TextureFilter::BILINEAR;
  TextureWrap wrap = TextureWrap::CLAMP;
  std::vector<Color> pixels;  // row by row from the bottom row up, width * height entries
  uint64_t version = 0;       // bumped by Apply so a renderer knows to upload again

  Texture() = default;
  Texture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), Color::White()) {}
  void SetPixel(int x, int y, const Color& c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
  }
  Color GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::Clear();
    return pixels[size_t(y) * size_t(width) + size_t(x)];
  }
  void Apply() { ++version; }
};

using TexturePtr = std::shared_ptr<Texture>;
