/*
 * Describes icons as distance functions, font code points, panels or stacks of coloured layers,
 * finds them by name, and paints the layered ones into RGBA bytes. A name is looked up in a fixed
 * table first; if it is not there and names a bait, its picture is built from small shape
 * functions, on first request, and kept. Shapes live in a square from -1 to 1 on both axes with y
 * up, and a distance is negative inside, zero on the edge and positive outside. A picture's layers
 * run from back to front, so the order in which a fruit adds them decides what covers what.
 * Painting accepts only layered pictures and gives back nothing for the other kinds.
 */
#include "platform/render/gl/GlIcons.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/render/FruitColours.h"

namespace {

float Circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

// half is the full half extent, rounded corners included: the box is shrunk by radius first and
// grown again by the final subtraction. With half.x 0.62 and radius 0.12, a point 0.62 to the side
// of the centre gives q.x = 0.12 and so a distance of 0. The first term measures outside the box,
// the second inside, where the first is 0.
float Box(Vec2 p, Vec2 c, Vec2 half, float radius = 0.0f) {
  Vec2 q = glm::abs(p - c) - half + Vec2(radius);
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// A line of half thickness r with round ends: the clamp holds the nearest point between a and b.
// The two ends must differ, or the division is 0 by 0.
float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// A filled polygon, corners in order either way round.
float Polygon(Vec2 p, const std::vector<Vec2>& v) {
  // Squared distances are compared in the loop and the root is taken once at the end. The list
  // must have corners, and no two neighbours may be equal, since the edge's squared length is a
  // divisor.
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1.0f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = v[j] - v[i], w = p - v[i];
    Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    // The sign flips for each edge that crosses the point's height on one side of it, so an odd
    // number of crossings means inside. One comparison takes in equality and the other does not,
    // so a corner exactly at the point's height is not counted for both of its edges.
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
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
  // The difference is folded into 0 to 180 degrees because atan2 jumps from 180 to -180. For an
  // arc from 160 to 212 (middle 186, half 26), a point at -170 differs by 356, which folds to 4
  // and lies within the arc.
  float off = std::fmod(std::abs(angle - mid) + 360.0f, 360.0f);
  if (off > 180.0f) off = 360.0f - off;
  if (off <= half) return std::abs(glm::length(q) - r) - t;
  auto end = [&](float deg) { return c + Vec2(std::cos(deg / 57.29578f), std::sin(deg / 57.29578f)) * r; };
  // Beyond the span the nearest part is one of the two ends, which gives the arc round caps of
  // radius t.
  return std::min(glm::length(p - end(from)), glm::length(p - end(to))) - t;
}

float Union(float a, float b) { return std::min(a, b); }
// Takes b out of a: negating b's distance swaps its inside and outside, and the larger value keeps
// only what is in a and not in b.
float Cut(float a, float b) { return std::max(a, -b); }

GlIcon Glyph(uint32_t codepoint) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::GLYPH;
  icon.codepoint = codepoint;
  return icon;
}

GlIcon Shape(std::function<float(Vec2)> fn) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::SHAPE;
  icon.distance = std::move(fn);
  return icon;
}

GlIcon Panel(float radius, float border = 0.0f) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::PANEL;
  icon.cornerRadius = radius;
  icon.border = border;
  return icon;
}

float Gem(Vec2 p) {
  // Static, so the corners are built once and not for every point the shape is asked about.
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
  // The body spans y from -0.8 to 0.2. The shackle's half circle ends at its top edge, and the two
  // straight legs carry on down to -0.1 so that they join without a gap. The keyhole is cut from
  // the body before the shackle is added, so it takes nothing from the shackle.
  float body = Box(p, {0.0f, -0.3f}, {0.62f, 0.5f}, 0.12f);
  float shackle = Arc(p, {0.0f, 0.2f}, 0.38f, 0.1f, 0.0f, 180.0f);
  shackle = Union(shackle, Segment(p, {-0.38f, 0.2f}, {-0.38f, -0.1f}, 0.1f));
  shackle = Union(shackle, Segment(p, {0.38f, 0.2f}, {0.38f, -0.1f}, 0.1f));
  float keyhole = Union(Circle(p, {0.0f, -0.2f}, 0.13f), Segment(p, {0.0f, -0.25f}, {0.0f, -0.5f}, 0.06f));
  return Union(Cut(body, keyhole), shackle);
}

float Sound(Vec2 p) {
  float speaker = Union(Box(p, {-0.6f, 0.0f}, {0.18f, 0.25f}, 0.04f),
                        Polygon(p, {{-0.5f, 0.25f}, {-0.05f, 0.65f}, {-0.05f, -0.65f}, {-0.5f, -0.25f}}));
  // Both waves share a centre on the speaker's wide edge at x = -0.05, so they seem to spread from
  // it.
  float waves = Union(Arc(p, {-0.05f, 0.0f}, 0.38f, 0.075f, -45.0f, 45.0f),
                      Arc(p, {-0.05f, 0.0f}, 0.72f, 0.075f, -48.0f, 48.0f));
  return Union(speaker, waves);
}

float Vibration(Vec2 p) {
  float phone = Cut(Box(p, {0.0f, 0.0f}, {0.34f, 0.66f}, 0.12f), Box(p, {0.0f, 0.03f}, {0.22f, 0.48f}, 0.04f));
  // Larger than any distance in the icon, so the first Union replaces it.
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
  // A rim from 0.72 to 0.9 and a disc of 0.55, with an empty ring between them.
  return Union(Cut(Circle(p, {0, 0}, 0.9f), Circle(p, {0, 0}, 0.72f)), Circle(p, {0, 0}, 0.55f));
}

// Points along +x with its tip at 0.85. The other directions in the table turn the point instead
// of the shape: for arrow_up, (0, 0.85) is passed on as (0.85, 0), which is the tip.
float Arrow(Vec2 p) {
  float shaft = Segment(p, {-0.7f, 0.0f}, {0.35f, 0.0f}, 0.13f);
  float head = Polygon(p, {{0.1f, 0.5f}, {0.85f, 0.0f}, {0.1f, -0.5f}});
  return Union(shaft, head);
}

// ---- coloured pictures: the baits ----------------------------------------------------------

// A rotation by a fixed angle, its sine and cosine worked out once: shapes are evaluated for
// every texel they are painted into.
struct Turn {
  float c = 1.0f, s = 0.0f;
  explicit Turn(float degrees) : c(std::cos(degrees / 57.29578f)), s(std::sin(degrees / 57.29578f)) {}
  // Turns counterclockwise: 90 degrees takes (1, 0) to (0, 1). Turning the point a shape is
  // evaluated at makes the shape itself appear turned the other way.
  Vec2 operator()(Vec2 p) const { return {c * p.x - s * p.y, s * p.x + c * p.y}; }
};

// Near enough to a true distance for edges a texel wide.
float Ellipse(Vec2 p, Vec2 c, Vec2 r) { return (glm::length((p - c) / r) - 1.0f) * std::min(r.x, r.y); }

// A union whose joint is filled in smoothly where the two distances differ by less than k; further
// apart it is the plain minimum. Where they are equal the result lies k / 4 lower, so 0.0375 for k
// = 0.15. k must not be 0.
float SmoothUnion(float a, float b, float k) {
  float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
  return b + (a - b) * h - k * h * (1.0f - h);
}

// A pointed oval along y: tips at ±halfLength, widest ±halfWidth at the middle.
float Vesica(Vec2 p, float halfLength, float halfWidth) {
  // The oval is symmetric about both axes, so one quadrant stands for all four.
  p = glm::abs(p);
  float b = halfLength, w = halfWidth;
  // Each side is an arc of a circle of radius r centred d beyond the axis, chosen to pass through
  // the tip and the widest point. For b = 2 and w = 1, r is 2.5 and d is 1.5: 2.5 - 1.5 gives the
  // width, and 1.5² + 2² = 2.5² reaches the tip. halfWidth must not be 0.
  float r = (b * b / w + w) * 0.5f, d = (b * b / w - w) * 0.5f;
  // Past the end of the arc the tip itself is the nearest point; elsewhere it is the arc.
  return (p.y - b) * d > p.x * b ? glm::length(p - Vec2(0.0f, b)) : glm::length(p - Vec2(-d, 0.0f)) - r;
}

using Distance = std::function<float(Vec2)>;

// A leaf growing from base towards the angle (degrees from +x).
Distance Leaf(Vec2 base, float angle, float length, float width) {
  // along leads from the base to the leaf's middle; upright turns the leaf's direction to +y, the
  // axis Vesica is drawn on. The returned function captures copies, as these locals are gone when
  // it runs.
  Turn along(angle), upright(90.0f - angle);
  Vec2 centre = base + along({length * 0.5f, 0.0f});
  return [=](Vec2 p) { return Vesica(upright(p - centre), length * 0.5f, width * 0.5f); };
}

std::vector<Vec2> StarCorners(Vec2 c, float outer, float inner, int points) {
  std::vector<Vec2> corners;
  for (int i = 0; i < points * 2; ++i) {
    // Starts straight up and goes round in steps of 180 / points degrees, even corners outer and
    // odd ones inner: five points make ten corners 36 degrees apart.
    float a = (90.0f + 180.0f * float(i) / float(points)) / 57.29578f;
    corners.push_back(c + Vec2(std::cos(a), std::sin(a)) * (i % 2 ? inner : outer));
  }
  return corners;
}

constexpr Color LEAF_GREEN{0.33f, 0.74f, 0.30f, 1.0f};
constexpr Color STEM_BROWN{0.50f, 0.36f, 0.20f, 1.0f};
// The alpha below 1 also matters to Silhouette, which leaves out layers that are not opaque.
constexpr Color GLOSS{1.0f, 1.0f, 1.0f, 0.55f};
constexpr Color SILHOUETTE{0.60f, 0.62f, 0.67f, 1.0f};
// In icon units, added outside the shape's edge: at 64 texels across it is 0.06 / (2 / 64), just
// under 2 texels.
constexpr float OUTLINE = 0.06f;

// A rounded, outlined part. centre and radius only steer the shading, not the shape; Paint divides
// by radius, so it must not be 0.
GlIconLayer Body(Distance d, Color c, Vec2 centre, float radius) {
  return GlIconLayer{std::move(d), c, OUTLINE, 0.9f, centre, radius};
}
// With a shade of 0, Paint does not read the centre and radius, so they are only placeholders.
GlIconLayer Flat(Distance d, Color c, float outline = 0.0f) { return GlIconLayer{std::move(d), c, outline, 0.0f, {}, 1.0f}; }

// A leaf with its midrib, and the stem it hangs from.
void AddLeaf(std::vector<GlIconLayer>& layers, Vec2 base, float angle, float length, float width) {
  Turn along(angle);
  layers.push_back(Body(Leaf(base, angle, length, width), LEAF_GREEN, base + along({length * 0.5f, 0.0f}), length * 0.5f));
  Vec2 tip = base + along({length * 0.8f, 0.0f});
  // Added after the leaf so that it is painted over it, and stops at 80% of the length, short of
  // the tip.
  layers.push_back(Flat([=](Vec2 p) { return Segment(p, base, tip, 0.018f); }, Color(0.2f, 0.5f, 0.2f, 0.8f)));
}
void AddStem(std::vector<GlIconLayer>& layers, Vec2 from, Vec2 to) {
  layers.push_back(Flat([=](Vec2 p) { return Segment(p, from, to, 0.05f); }, STEM_BROWN, 0.035f));
}
void AddGloss(std::vector<GlIconLayer>& layers, Vec2 at, Vec2 radii, float angle) {
  // The point is turned by the opposite angle, which makes the highlight appear turned
  // counterclockwise by angle.
  Turn back(-angle);
  layers.push_back(Flat([=](Vec2 p) { return Ellipse(back(p - at), {0, 0}, radii); }, GLOSS));
}

GlIcon Picture(std::vector<GlIconLayer> layers) {
  GlIcon icon;
  icon.kind = GlIcon::Kind::PICTURE;
  icon.layers = std::move(layers);
  return icon;
}

GlIcon Strawberry() {
  const Color red = FruitColour("strawberry");
  std::vector<GlIconLayer> l;
  // The triangle's corners are held by the function itself, so evaluating it does not build them
  // again.
  auto body = [tip = std::vector<Vec2>{{-0.5f, 0.25f}, {0.5f, 0.25f}, {0.0f, -0.68f}}](Vec2 p) {
    // Raising the point lowers the whole body by 0.06.
    p.y += 0.06f;
    float top = Circle(p, {0.0f, 0.18f}, 0.62f);
    // Subtracting 0.14 grows the triangle by that much and rounds its corners. The berry's lowest
    // point is then at -0.68 - 0.14 - 0.06 = -0.88.
    float point = Polygon(p, tip) - 0.14f;
    return SmoothUnion(top, point, 0.15f);
  };
  l.push_back(Body(body, red, {0.0f, 0.0f}, 0.8f));
  static const std::vector<Vec2> seeds{{-0.32f, 0.33f}, {0.0f, 0.38f},   {0.32f, 0.33f},  {-0.45f, 0.06f}, {-0.15f, 0.09f},
                                       {0.15f, 0.09f},  {0.45f, 0.06f},  {-0.3f, -0.19f}, {0.0f, -0.17f},  {0.3f, -0.19f},
                                       {-0.14f, -0.44f}, {0.14f, -0.44f}, {0.0f, -0.66f}};
  l.push_back(Flat(
      [](Vec2 p) {
        // All the seeds share one layer, as the distance to the nearest seed, so they cost one
        // blend per texel instead of one per seed.
        float d = 1e9f;
        for (Vec2 s : seeds) d = std::min(d, Ellipse(p, s, {0.033f, 0.05f}));
        return d;
      },
      Color(1.0f, 0.9f, 0.5f, 1.0f)));
  AddGloss(l, {-0.3f, 0.42f}, {0.13f, 0.07f}, 35.0f);
  // The green cap: four leaves round the stem.
  for (float angle : {195.0f, 150.0f, 30.0f, -15.0f})
    l.push_back(Body(Leaf({0.0f, 0.68f}, angle, 0.42f, 0.17f), LEAF_GREEN, {0.0f, 0.7f}, 0.4f));
  AddStem(l, {0.0f, 0.66f}, {0.07f, 0.9f});
  return Picture(std::move(l));
}

GlIcon Cherry() {
  const Color red = FruitColour("cherry");
  const Color stem{0.45f, 0.58f, 0.22f, 1.0f};
  std::vector<GlIconLayer> l;
  auto stalk = [stem](Vec2 a, Vec2 b, Vec2 c) {
    return GlIconLayer{[=](Vec2 p) { return std::min(Segment(p, a, b, 0.04f), Segment(p, b, c, 0.04f)); }, stem, 0.03f,
                       0.0f, {}, 1.0f};
  };
  // The stalks go in before the fruits, which hide their lower ends: this one ends at y = 0.02,
  // below the top of its cherry at -0.3 + 0.38 = 0.08. Both stalks meet at (0.1, 0.72), where the
  // leaf grows too.
  l.push_back(stalk({0.4f, 0.02f}, {0.32f, 0.42f}, {0.1f, 0.72f}));
  l.push_back(stalk({-0.4f, -0.1f}, {-0.2f, 0.4f}, {0.1f, 0.72f}));
  AddLeaf(l, {0.1f, 0.72f}, 12.0f, 0.62f, 0.28f);
  l.push_back(Body([](Vec2 p) { return Circle(p, {0.4f, -0.3f}, 0.38f); }, red, {0.4f, -0.3f}, 0.38f));
  l.push_back(Body([](Vec2 p) { return Circle(p, {-0.42f, -0.46f}, 0.38f); }, red, {-0.42f, -0.46f}, 0.38f));
  AddGloss(l, {0.28f, -0.16f}, {0.09f, 0.05f}, 40.0f);
  AddGloss(l, {-0.54f, -0.32f}, {0.09f, 0.05f}, 40.0f);
  return Picture(std::move(l));
}

GlIcon Lemon() {
  const Color yellow = FruitColour("lemon");
  std::vector<GlIconLayer> l;
  AddLeaf(l, {0.55f, 0.32f}, 70.0f, 0.5f, 0.22f);
  l.push_back(Body(
      [turn = Turn(20.0f)](Vec2 p) {
        // Turning the point 20 degrees counterclockwise tilts the lemon clockwise, so its right
        // tip hangs lower.
        Vec2 q = turn(p);
        float body = Ellipse(q, {0.0f, 0.0f}, {0.72f, 0.54f});
        float tips = std::min(Circle(q, {0.74f, 0.0f}, 0.12f), Circle(q, {-0.74f, 0.0f}, 0.12f));
        return SmoothUnion(body, tips, 0.12f);
      },
      yellow, {0.0f, 0.0f}, 0.7f));
  AddGloss(l, {-0.3f, 0.2f}, {0.16f, 0.07f}, 25.0f);
  return Picture(std::move(l));
}

GlIcon Grape() {
  const Color purple = FruitColour("grape");
  std::vector<GlIconLayer> l;
  AddStem(l, {0.0f, 0.5f}, {0.06f, 0.86f});
  AddLeaf(l, {0.04f, 0.72f}, 18.0f, 0.56f, 0.26f);
  // Rows of one to four from the bottom up. Neighbours in a row are 0.4 apart with a radius of
  // 0.21, so they overlap slightly and leave no gap.
  static const std::vector<Vec2> grapes{{0.0f, -0.62f}, {-0.2f, -0.29f}, {0.2f, -0.29f}, {-0.4f, 0.04f}, {0.0f, 0.04f},
                                        {0.4f, 0.04f},  {-0.6f, 0.37f},  {-0.2f, 0.37f}, {0.2f, 0.37f},  {0.6f, 0.37f}};
  // One layer per grape gives each its own outline and shading. g is captured by copy because the
  // function outlives the loop.
  for (Vec2 g : grapes) l.push_back(Body([g](Vec2 p) { return Circle(p, g, 0.21f); }, purple, g, 0.21f));
  l.push_back(Flat(
      [](Vec2 p) {
        float d = 1e9f;
        // The glints sit up and to the left of each grape's middle, the side Paint lights.
        for (Vec2 g : grapes) d = std::min(d, Circle(p, g + Vec2(-0.08f, 0.08f), 0.045f));
        return d;
      },
      GLOSS));
  return Picture(std::move(l));
}

GlIcon Peach() {
  const Color peach = FruitColour("peach");
  std::vector<GlIconLayer> l;
  AddStem(l, {0.0f, 0.5f}, {0.03f, 0.74f});
  AddLeaf(l, {0.04f, 0.62f}, 32.0f, 0.56f, 0.28f);
  l.push_back(Body([](Vec2 p) { return Circle(p, {0.0f, -0.12f}, 0.72f); }, peach, {0.0f, -0.12f}, 0.72f));
  l.push_back(Flat([](Vec2 p) { return Arc(p, {0.55f, 0.28f}, 0.6f, 0.03f, 160.0f, 212.0f); }, Color(0.9f, 0.42f, 0.33f, 1.0f)));
  AddGloss(l, {-0.35f, 0.2f}, {0.14f, 0.08f}, 40.0f);
  return Picture(std::move(l));
}

GlIcon Blueberry() {
  const Color blue = FruitColour("blueberry");
  std::vector<GlIconLayer> l;
  l.push_back(Body([](Vec2 p) { return Circle(p, {0.0f, -0.08f}, 0.76f); }, blue, {0.0f, -0.08f}, 0.76f));
  // The star's corners are worked out once, when the layer is made, and kept in the function.
  l.push_back(Flat([crown = StarCorners({0.0f, 0.42f}, 0.24f, 0.11f, 5)](Vec2 p) { return Polygon(p, crown); },
                   Color(0.18f, 0.2f, 0.48f, 1.0f)));
  AddGloss(l, {-0.38f, 0.12f}, {0.15f, 0.08f}, 45.0f);
  return Picture(std::move(l));
}

// A round fruit with a leaf for a bait without a picture of its own, in a colour its name picks.
GlIcon AnyFruit(std::string_view name) {
  const Color colour = FruitColour(name);
  std::vector<GlIconLayer> l;
  AddStem(l, {0.0f, 0.5f}, {0.04f, 0.76f});
  AddLeaf(l, {0.04f, 0.64f}, 28.0f, 0.54f, 0.26f);
  l.push_back(Body([](Vec2 p) { return Circle(p, {0.0f, -0.12f}, 0.72f); }, colour, {0.0f, -0.12f}, 0.72f));
  AddGloss(l, {-0.35f, 0.2f}, {0.14f, 0.08f}, 40.0f);
  return Picture(std::move(l));
}

// The locked look: the whole outline of the fruit in one flat grey.
GlIcon Silhouette(const GlIcon& fruit) {
  // Only opaque layers count; gloss and leaf midribs are translucent details lying on them and add
  // nothing to the outline.
  std::vector<GlIconLayer> shapes;
  for (const GlIconLayer& layer : fruit.layers)
    if (layer.color.a >= 1.0f) shapes.push_back(layer);
  // The layers are captured by copy, so the grey picture does not depend on the fruit passed in.
  // FindBait relies on this when it assigns the result over that same icon.
  GlIconLayer grey{[shapes](Vec2 p) {
                     float d = 1e9f;
                     // Each shape is grown by its own outline, so the grey reaches the outer edge
                     // of the coloured picture and needs no outline itself.
                     for (const GlIconLayer& s : shapes) d = std::min(d, s.distance(p) - s.outline);
                     return d;
                   },
                   SILHOUETTE, 0.0f, 0.5f, {0.0f, 0.0f}, 0.9f};
  return Picture({grey});
}

// Expects a lower-case name, which FindBait provides. An unknown fruit still gets a picture, so
// there is no failure to handle.
GlIcon BaitPicture(std::string_view fruit) {
  if (fruit == "strawberry") return Strawberry();
  if (fruit == "cherry") return Cherry();
  if (fruit == "lemon") return Lemon();
  if (fruit == "grape") return Grape();
  if (fruit == "peach") return Peach();
  if (fruit == "blueberry") return Blueberry();
  return AnyFruit(fruit);
}

// "bait_<fruit>" and "bait_<fruit>_locked", made on first use and kept.
const GlIcon* FindBait(std::string_view name) {
  constexpr std::string_view PREFIX = "bait_", LOCKED = "_locked";
  // substr shortens rather than throws on a name shorter than the prefix, so the comparison just
  // fails. The bare prefix names no fruit and is refused as well.
  if (name.substr(0, PREFIX.size()) != PREFIX || name.size() == PREFIX.size()) return nullptr;
  // Entries are not removed or replaced here, so the pointers handed out stay valid as the map
  // grows.
  static std::map<std::string, std::unique_ptr<GlIcon>, std::less<>> made;
  if (auto it = made.find(name); it != made.end()) return it->second.get();
  std::string_view fruit = name.substr(PREFIX.size());
  // Strictly longer, so something must be left once the suffix is removed: "bait__locked" is taken
  // as an unlocked fruit called "_locked".
  bool locked = fruit.size() > LOCKED.size() && fruit.substr(fruit.size() - LOCKED.size()) == LOCKED;
  if (locked) fruit.remove_suffix(LOCKED.size());
  std::string lower(fruit);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  GlIcon icon = BaitPicture(lower);
  if (locked) icon = Silhouette(icon);
  // Kept under the name as it was asked for, not in lower case: "bait_Cherry" and "bait_cherry"
  // become two entries with the same picture.
  return made.emplace(std::string(name), std::make_unique<GlIcon>(std::move(icon))).first->second.get();
}

// Built on the first call and constant from then on, so pointers to its entries stay valid. The
// transparent comparison lets a string_view be looked up without making a string.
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
      // The shop's slots and buttons.
      {"slot_background", Panel(0.16f)},
      {"slot_frame", Panel(0.18f, 0.035f)},
      {"rounded_button", Panel(0.3f)},
      {"question_mark", Glyph('?')},
  };
  return table;
}

}  // namespace

// The table wins over the baits. The result is null when neither knows the name, and the icon
// stays owned by the map it came from.
const GlIcon* GlIcons::Find(std::string_view name) {
  auto it = Table().find(name);
  return it == Table().end() ? FindBait(name) : &it->second;
}

// Lists the table only, in alphabetical order; baits are left out, as any fruit name would do for
// one.
std::vector<std::string> GlIcons::Names() {
  std::vector<std::string> names;
  for (const auto& [name, icon] : Table()) names.push_back(name);
  return names;
}

std::vector<uint8_t> GlIcons::Paint(const GlIcon& icon, int size) {
  if (icon.kind != GlIcon::Kind::PICTURE || size <= 0) return {};
  std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4);
  const float texel = 2.0f / float(size);
  const Vec2 light = glm::normalize(Vec2(-0.6f, 0.8f));
  // Blocks of texels first: a layer whose shape is far from a block's middle is left out of the
  // whole block (the distances are never more than the true ones), so small details cost little.
  constexpr int BLOCK = 8;
  // Half a block's diagonal is about 0.707 of its side, rounded up here to 0.75, plus one texel
  // for the soft edge. At size 64 a texel is 0.03125 and the reach 0.21875.
  const float reach = float(BLOCK) * texel * 0.75f + texel;  // past half the block's diagonal
  std::vector<const GlIconLayer*> near;
  for (int by = 0; by < size; by += BLOCK)
    for (int bx = 0; bx < size; bx += BLOCK) {
      // The last blocks may stick out past the image when size is not a multiple of 8. The middle
      // is still that of the whole block, so the reach holds for the texels inside.
      Vec2 middle{-1.0f + (float(bx) + BLOCK * 0.5f) * texel, -1.0f + (float(by) + BLOCK * 0.5f) * texel};
      near.clear();
      for (const GlIconLayer& layer : icon.layers)
        if (layer.distance(middle) - layer.outline <= reach) near.push_back(&layer);
      for (int y = by; y < std::min(by + BLOCK, size); ++y)
        for (int x = bx; x < std::min(bx + BLOCK, size); ++x) {
          // Sampled at the texel's middle. Row 0 is at y near -1, so the bytes start with the
          // bottom row.
          Vec2 p{-1.0f + (float(x) + 0.5f) * texel, -1.0f + (float(y) + 0.5f) * texel};
          Vec4 sum(0.0f);  // premultiplied
          auto over = [&](float d, const Color& c) {
            // Coverage fades over one texel across the edge: full at half a texel inside, 0.5 on
            // the edge and none at half a texel outside.
            float a = std::clamp(0.5f - d / texel, 0.0f, 1.0f) * c.a;
            sum = Vec4(c.r * a, c.g * a, c.b * a, a) + sum * (1.0f - a);
          };
          for (const GlIconLayer* layer : near) {
            float d = layer->distance(p);
            if (d - layer->outline > texel) continue;  // nothing of it here
            if (layer->outline > 0.0f) {
              // The darker rim fills the whole grown shape, and the layer's own colour is then
              // painted over the inside, so only the band outside the edge keeps the rim's colour.
              Color rim{layer->color.r * 0.55f, layer->color.g * 0.55f, layer->color.b * 0.55f, layer->color.a};
              over(d - layer->outline, rim);
            }
            Color c = layer->color;
            if (layer->shade > 0.0f) {
              // How far the point lies towards the light, from -1 to 1, times the shade. With
              // Body's 0.9 the lit edge goes 0.35 * 0.9 = 31.5% towards white and the far edge 27%
              // towards black; the alpha is kept.
              float t = std::clamp(glm::dot((p - layer->centre) / layer->radius, light), -1.0f, 1.0f) * layer->shade;
              c = t > 0.0f ? Lerp(c, Color::White().WithAlpha(c.a), 0.35f * t)
                           : Lerp(c, Color::Black().WithAlpha(c.a), -0.3f * t);
            }
            over(d, c);
          }
          uint8_t* out = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
          // The colour stays multiplied by alpha in the bytes, so whoever draws them must blend
          // them as premultiplied.
          for (int k = 0; k < 4; ++k) out[k] = uint8_t(std::lround(std::clamp(sum[k], 0.0f, 1.0f) * 255.0f));
        }
    }
  return rgba;
}
