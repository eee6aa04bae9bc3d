#pragma once
// The named pictures an Image can show. Icons are drawn from a DejaVu glyph or from simple shapes
// given as a signed distance over the square [-1, 1]² (y up, negative inside), so both bake into
// the same distance-field atlas and stay crisp at any size. Panel pictures ("rounded", "pill",
// "circle") are not baked: they stretch with their rectangle and the shader draws their corners.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

struct GlIcon {
  enum class Kind { GLYPH, SHAPE, PANEL };
  Kind kind = Kind::SHAPE;
  uint32_t codepoint = 0;               // GLYPH
  std::function<float(Vec2)> distance;  // SHAPE
  float cornerRadius = 0.0f;            // PANEL: share of the shorter side, 0.5 is fully round
};

class GlIcons {
 public:
  // The icon of that name; nullptr for names that draw nothing.
  static const GlIcon* Find(std::string_view name);
  static std::vector<std::string> Names();
};
