/*
 * Keeps a fixed table of named pictures and answers lookups in it. The small distance functions
 * give how far a point lies from an outline, negative inside, and Union and Cut join them into
 * drawings such as Gem and Lock. A drawing is stored as a function and runs only when somebody
 * samples it, while glyphs carry just a codepoint and panels just a corner radius. The table is
 * built on the first lookup and stays constant, so a pointer from Find remains valid until the
 * program's statics are destroyed.
 */
#include "platform/gl/GlIcons.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

float Circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float Box(Vec2 p, Vec2 c, Vec2 half, float radius = 0.0f) {
  // The box is shrunk by radius here and grown back by it below, so rounding the corners leaves
  // the outer size alone. With half (0.62, 0.5) and radius 0.12, a point 0.62 to the right of c
  // gives q = (0.12, -0.38) and a distance of 0.12 - 0.12 = 0, on the edge.
  Vec2 q = glm::abs(p - c) - half + Vec2(radius);
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  // h is the nearest spot along the segment, clamped so that points past an end measure to that
  // end, which rounds the caps. a and b must differ, as their squared distance is the divisor.
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// A filled polygon, corners in order either way round.
float Polygon(Vec2 p, const std::vector<Vec2>& v) {
  // Distances stay squared until the return, so one square root serves all the edges. v needs at
  // least one corner.
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1.0f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = v[j] - v[i], w = p - v[i];
    Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    // Each edge that crosses the point's horizontal line on one side flips the sign, so an odd
    // count means inside. The >= and < pair counts a corner shared by two edges once.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// A ring of radius r and half thickness t, kept where the point's angle from +x lies within
// [from, to] degrees.
float Arc(Vec2 p, Vec2 c, float r, float t, float from, float to) {
  Vec2 q = p - c;
  float angle = std::atan2(q.y, q.x) * 57.29578f;
  float mid = (from + to) * 0.5f, half = (to - from) * 0.5f;
  // Folds the gap between the two angles into 0..180, since atan2 jumps at ±180. For a sweep of 0
  // to 180, mid is 90; a point at -135 is 225 away, folded to 135, which exceeds half = 90 and
  // lies outside.
  float off = std::fmod(std::abs(angle - mid) + 360.0f, 360.0f);
  if (off > 180.0f) off = 360.0f - off;
  if (off <= half) return std::abs(glm::length(q) - r) - t;
  auto end = [&](float deg) { return c + Vec2(std::cos(deg / 57.29578f), std::sin(deg / 57.29578f)) * r; };
  // Outside the sweep the nearest part is one of the two ends, each closed with a round cap of
  // radius t.
  return std::min(glm::length(p - end(from)), glm::length(p - end(to))) - t;
}

float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }

GlIcon Glyph(uint32_t codepoint) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::GLYPH;
  icon.codepoint = codepoint;
  return icon;
}

// Only icons made here have a distance function; calling the empty one of a glyph or panel throws,
// so check kind first.
GlIcon Shape(std::function<float(Vec2)> fn) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::SHAPE;
  icon.distance = std::move(fn);
  return icon;
}

GlIcon Panel(float radius) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::PANEL;
  icon.cornerRadius = radius;
  return icon;
}

float Gem(Vec2 p) {
  // Static, so the corner list is not allocated again for every sampled point.
  static const std::vector<Vec2> outline{{-0.95f, 0.3f}, {-0.5f, 0.75f}, {0.5f, 0.75f}, {0.95f, 0.3f}, {0.0f, -0.9f}};
  float d = Polygon(p, outline);
  // Facet lines cut into the stone.
  float facets = Segment(p, {-0.95f, 0.3f}, {0.95f, 0.3f}, 0.035f);
  facets = Union(facets, Segment(p, {-0.3f, 0.3f}, {0.0f, -0.9f}, 0.035f));
  facets = Union(facets, Segment(p, {0.3f, 0.3f}, {0.0f, -0.9f}, 0.035f));
  facets = Union(facets, Segment(p, {-0.3f, 0.3f}, {-0.1f, 0.75f}, 0.035f));
  facets = Union(facets, Segment(p, {0.3f, 0.3f}, {0.1f, 0.75f}, 0.035f));
  return Cut(d, facets);
}

float Lock(Vec2 p) {
  float body = Box(p, {0.0f, -0.3f}, {0.62f, 0.5f}, 0.12f);
  float shackle = Arc(p, {0.0f, 0.2f}, 0.38f, 0.1f, 0.0f, 180.0f);
  // The legs continue the arc's ends down to y = -0.1, below the body's top edge at 0.2, so no gap
  // shows between them.
  shackle = Union(shackle, Segment(p, {-0.38f, 0.2f}, {-0.38f, -0.1f}, 0.1f));
  shackle = Union(shackle, Segment(p, {0.38f, 0.2f}, {0.38f, -0.1f}, 0.1f));
  float keyhole = Union(Circle(p, {0.0f, -0.2f}, 0.13f), Segment(p, {0.0f, -0.25f}, {0.0f, -0.5f}, 0.06f));
  // The keyhole is cut before the shackle is joined, so it takes nothing from the shackle.
  return Union(Cut(body, keyhole), shackle);
}

float Sound(Vec2 p) {
  float speaker = Union(Box(p, {-0.6f, 0.0f}, {0.18f, 0.25f}, 0.04f),
                        Polygon(p, {{-0.5f, 0.25f}, {-0.05f, 0.65f}, {-0.05f, -0.65f}, {-0.5f, -0.25f}}));
  float waves = Union(Arc(p, {-0.05f, 0.0f}, 0.38f, 0.075f, -45.0f, 45.0f),
                      Arc(p, {-0.05f, 0.0f}, 0.72f, 0.075f, -48.0f, 48.0f));
  return Union(speaker, waves);
}

float Vibration(Vec2 p) {
  float phone = Cut(Box(p, {0.0f, 0.0f}, {0.34f, 0.66f}, 0.12f), Box(p, {0.0f, 0.03f}, {0.22f, 0.48f}, 0.04f));
  // Starts far away so that the first Union takes the segment's distance.
  float waves = 1e9f;
  for (float side : {-1.0f, 1.0f}) {
    waves = Union(waves, Segment(p, {side * 0.55f, 0.35f}, {side * 0.55f, -0.35f}, 0.06f));
    waves = Union(waves, Segment(p, {side * 0.78f, 0.22f}, {side * 0.78f, -0.22f}, 0.06f));
  }
  return Union(phone, waves);
}

float Shop(Vec2 p) {
  float bag = Polygon(p, {{-0.7f, 0.3f}, {0.7f, 0.3f}, {0.6f, -0.8f}, {-0.6f, -0.8f}});
  float handle = Arc(p, {0.0f, 0.3f}, 0.33f, 0.08f, 0.0f, 180.0f);
  return Union(bag, handle);
}

float Video(Vec2 p) {
  float frame = Box(p, {0.0f, 0.0f}, {0.9f, 0.62f}, 0.18f);
  float play = Polygon(p, {{-0.22f, 0.32f}, {0.36f, 0.0f}, {-0.22f, -0.32f}});
  return Cut(frame, play);
}

float Coin(Vec2 p) {
  return Union(Cut(Circle(p, {0, 0}, 0.9f), Circle(p, {0, 0}, 0.72f)), Circle(p, {0, 0}, 0.55f));
}

// Points along +x with its tip at (0.85, 0). The other directions sample it at a turned or
// mirrored point: for arrow_up, (0, 0.85) is read as (0.85, 0).
float Arrow(Vec2 p) {
  float shaft = Segment(p, {-0.7f, 0.0f}, {0.35f, 0.0f}, 0.13f);
  float head = Polygon(p, {{0.1f, 0.5f}, {0.85f, 0.0f}, {0.1f, -0.5f}});
  return Union(shaft, head);
}

// std::less<> lets Find search with a string_view without building a string.
const std::map<std::string, GlIcon, std::less<>>& Table() {
  static const std::map<std::string, GlIcon, std::less<>> table = {
      {"gem", Shape(Gem)},
      {"heart", Glyph(0x2665)},
      {"settings", Glyph(0x2699)},
      {"shop", Shape(Shop)},
      {"hand", Glyph(0x261D)},
      {"lock", Shape(Lock)},
      {"check", Glyph(0x2714)},
      {"star", Glyph(0x2605)},
      {"play", Glyph(0x25B6)},
      {"close", Glyph(0x2716)},
      {"sound", Shape(Sound)},
      {"music", Glyph(0x266B)},
      {"vibration", Shape(Vibration)},
      {"arrow", Shape(Arrow)},
      {"arrow_left", Shape([](Vec2 p) { return Arrow({-p.x, p.y}); })},
      {"arrow_up", Shape([](Vec2 p) { return Arrow({p.y, -p.x}); })},
      {"arrow_down", Shape([](Vec2 p) { return Arrow({-p.y, p.x}); })},
      {"video", Shape(Video)},
      {"coin", Shape(Coin)},
      {"restart", Glyph(0x21BB)},
      {"home", Glyph(0x2302)},
      {"crown", Glyph(0x265B)},
      {"question", Glyph('?')},
      {"plus", Shape([](Vec2 p) {
         return Union(Segment(p, {-0.7f, 0}, {0.7f, 0}, 0.16f), Segment(p, {0, -0.7f}, {0, 0.7f}, 0.16f));
       })},
      {"dot", Shape([](Vec2 p) { return Circle(p, {0, 0}, 0.9f); })},
      {"ring", Shape([](Vec2 p) { return std::abs(glm::length(p) - 0.8f) - 0.12f; })},
      {"rounded", Panel(0.2f)},
      {"pill", Panel(0.5f)},
      {"circle", Panel(0.5f)},
  };
  return table;
}

}  // namespace

const GlIcon* GlIcons::Find(std::string_view name) {
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : &it->second;
}

std::vector<std::string> GlIcons::Names() {
  std::vector<std::string> names;
  for (const auto& [name, icon] : Table()) names.push_back(name);
  return names;
}
