#pragma once
// The named pictures an Image can show. Icons are drawn from a DejaVu glyph or from simple shapes
// given as a signed distance over the square [-1, 1]² (y up, negative inside), so both bake into
// the same distance-field atlas and stay crisp at any size. Panel pictures ("rounded", "pill",
// "circle", "slot_frame") are not baked: they stretch with their rectangle and the shader draws
// their corners, filled or as a ring.
//
// Coloured pictures (the baits) are layers of shapes, each with a colour of its own, painted
// into a small texture of their own: the Image's colour only tints them. Any name
// "bait_<name>" draws a fruit (the shipped baits each look their part, a new one gets a round
// fruit in a colour taken from its name) and "bait_<name>_locked" draws the same fruit's grey
// silhouette, so new content never shows an empty slot.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

// One shape of a coloured picture, painted over the ones before it.
struct GlIconLayer {
  std::function<float(Vec2)> distance;
  Color color = Color::White();
  float outline = 0.0f;  // a rim this wide in the colour darkened, drawn round the shape first
  float shade = 0.0f;    // 0 flat; towards 1 lighter to the upper left, darker to the lower right
  Vec2 centre{0.0f};     // the middle and size the shading is measured from
  float radius = 1.0f;
};

struct GlIcon {
  enum class Kind { GLYPH, SHAPE, PANEL, PICTURE };
  Kind kind = Kind::SHAPE;
  uint32_t codepoint = 0;               // GLYPH
  std::function<float(Vec2)> distance;  // SHAPE
  float cornerRadius = 0.0f;            // PANEL: share of the shorter side, 0.5 is fully round
  float border = 0.0f;                  // PANEL: ring width as a share of the shorter side, 0 filled
  std::vector<GlIconLayer> layers;      // PICTURE, bottom first
};

class GlIcons {
 public:
  // The icon of that name; nullptr for names that draw nothing. The pointer stays valid.
  static const GlIcon* Find(std::string_view name);
  // The fixed names (bait pictures are made on demand and not listed).
  static std::vector<std::string> Names();
  // A PICTURE painted into size x size texels: RGBA bytes with premultiplied alpha, bottom row
  // first (the order GL uploads). Edges are smoothed over one texel. Empty for other kinds.
  static std::vector<uint8_t> Paint(const GlIcon& icon, int size);
};
