#include "game/SkyBackdrop.h"

#include <cstdint>
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace {

// The portrait canvas's height in units: sizes given as a share of the screen's height.
constexpr float CANVAS_HEIGHT = 1920.0f;

// A small generator of its own, so that the sky never draws from the game's random numbers.
struct SkyRandom {
  uint32_t state;
  explicit SkyRandom(int seed) : state(0x9E3779B9u ^ uint32_t(seed + 1) * 2654435761u) {}
  float Next() {  // 0..1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state >> 8) / float(1u << 24);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

void Place(Image& image, const Vec2& at, const Vec2& size, const Color& color, const char* picture) {
  RectTransform* rt = image.rectTransform();
  rt->anchor = at;
  rt->size = size;
  rt->SetLocalPosition({0.0f, 0.0f, 0.0f});
  image.color = color;
  image.picture = picture;
  image.object()->SetActive(true);
}

}  // namespace

Image* SkyBackdrop::Shape(size_t index) {
  while (shapes_.size() <= index) {
    SceneObject* o = world().CreateObject("Sky Shape " + std::to_string(shapes_.size()), object());
    o->AddComponent<RectTransform>();
    shapes_.push_back(o->AddComponent<Image>());
  }
  return shapes_[index];
}

void SkyBackdrop::Show(const WorldSky& sky, int worldIndex) {
  SkyRandom random(worldIndex);
  size_t n = 0;
  // Stars first, so that the moon and the clouds pass in front of them.
  for (int i = 0; i < sky.stars; ++i) {
    Vec2 at{random.Next(), random.Range(0.4f, 1.0f)};
    float size = random.Range(4.0f, 10.0f);
    Place(*Shape(n++), at, {size, size}, Color(1.0f, 1.0f, 0.95f, random.Range(0.5f, 1.0f)), "circle");
  }
  if (sky.body != CelestialBody::NONE) {
    float d = sky.bodySize * 2.0f * CANVAS_HEIGHT;
    Place(*Shape(n++), sky.bodyPosition, {d, d}, sky.bodyColor, "circle");
  }
  for (int i = 0; i < sky.clouds; ++i) {
    Vec2 at{random.Next(), random.Range(0.55f, 0.95f)};
    Vec2 size{random.Range(220.0f, 380.0f), random.Range(60.0f, 100.0f)};
    Color c = sky.cloudColor;
    c.a *= 0.85f;
    Place(*Shape(n++), at, size, c, "pill");
  }
  shown_ = int(n);
  for (; n < shapes_.size(); ++n) shapes_[n]->object()->SetActive(false);
}
