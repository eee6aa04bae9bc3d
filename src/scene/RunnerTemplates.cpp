#include "scene/RunnerTemplates.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>


#include "level/ContactTags.h"
#include "level/SharedNames.h"
#include "level/SharedNumbers.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/FruitColours.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "runners/BaitBehaviour.h"
#include "runners/BaitController.h"
#include "runners/CharacterFace.h"
#include "runners/CameraController.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "runners/WallContactView.h"
#include "scene/Tuning.h"

namespace {

// ---- models --------------------------------------------------------------------------------

// Every skin is the rounded body of the same size and pivot, made a character of its own by its
// outline (a body shape and what grows on it: ears, a tuft, antennae, a stem, tentacles, claws, a
// wrapper's twists), its pattern (spots, stripes, seeds, stars, a shell's plates, icing) and its
// group's finish: CLASSIC glossy jelly, FRUITY peel with leaf and stem, COSMIC glowing and starry
// with a trail of sparkles, OCEAN wet and shining with a trail of bubbles, SWEETS sugar-glazed,
// with their toppings and a trail of sugar beads. Its face looks back at the player, to the side
// the run's camera and the shop's cameras see.
//
// Draw calls: the body with all its outgrowths is one mesh (drawn with its two outline shells and
// its shadow, as the plain body was); the pattern is one mesh; the eyes, the mouths, dark seeds,
// the cheeks, the sparkles in the eyes, the gloss and most sprinkles share one ball mesh in three
// materials shared by every skin; a sweet's cherry, stick and lemon sprinkles are one shared
// material each. Face parts, patterns and trims cast no shadows.

enum class BodyShape {
  CUBE, ROUND, GUMDROP, DROP, TALL, SQUAT, APPLE, CAN, EGG, BEAN, OBLATE, COMET,
  // the sea's: a dome over tentacles, a crab's low shell, a whale's bulk, a puffed star
  HEAD, SHELL, WHALE, STAR,
  // the sweets': a cake in its cup, a ring, a candy disc, two shells and their filling, a wrapped
  // sweet, a scoop on its cone
  CUPCAKE, RING, DISC, MACARON, WRAPPED, CONE,
};
enum class Pattern {
  NONE, SPOTS, STRIPES, SPECKLES, DIMPLES, SEED_RING, CREASE, RIBS, RIND, STARS, CRATERS, BANDS,
  SUCKERS, PLATES, BELLY, FLECKS, WRAPPER, ICING, SWIRL, FILLING, TWIRL, WAFFLE,
};
// What grows on the body, outside the round template.
enum Growth : unsigned {
  EARS_ROUND = 1u << 0,
  EARS_LONG = 1u << 1,
  TUFT = 1u << 2,
  ANTENNAE = 1u << 3,
  STEM = 1u << 4,
  LEAF = 1u << 5,
  RING = 1u << 6,
  STAR_TOP = 1u << 7,
  BUMPS = 1u << 8,
  TIPS = 1u << 9,
  TENTACLES = 1u << 10,
  SPIKES = 1u << 11,
  FINS = 1u << 12,
  CLAWS = 1u << 13,    // and the legs and the eyes on stalks that go with them
  FLIPPERS = 1u << 14,
  FLUKE = 1u << 15,    // a whale's tail raised behind it
  CHERRY = 1u << 16,
  SPRINKLES = 1u << 17,
  STICK = 1u << 18,
  TWISTS = 1u << 19,   // a wrapper's twisted ends
  DRIPS = 1u << 20,
  RUFFLES = 1u << 21,  // a macaron's frilly feet
  CARAPACE = 1u << 22,  // a turtle's shell over its back
};

struct SkinLook {
  const char* name;
  BodyShape body;
  unsigned growth;
  Pattern pattern;
};

// The shipped skins by name; a skin the content adds without a look of its own gets its group's.
constexpr SkinLook SKIN_LOOKS[] = {
    {"mint", BodyShape::CUBE, EARS_ROUND, Pattern::NONE},
    {"bubblegum", BodyShape::GUMDROP, 0, Pattern::SPOTS},
    {"sky", BodyShape::DROP, 0, Pattern::NONE},
    {"sunny", BodyShape::ROUND, TUFT, Pattern::NONE},
    {"coral", BodyShape::SQUAT, 0, Pattern::STRIPES},
    {"lilac", BodyShape::TALL, EARS_LONG, Pattern::NONE},
    {"apple", BodyShape::APPLE, STEM | LEAF, Pattern::SPECKLES},
    {"orange", BodyShape::ROUND, LEAF, Pattern::DIMPLES},
    {"kiwi", BodyShape::CAN, 0, Pattern::SEED_RING},
    {"plum", BodyShape::EGG, STEM, Pattern::CREASE},
    {"banana", BodyShape::BEAN, TIPS, Pattern::RIBS},
    {"watermelon", BodyShape::OBLATE, 0, Pattern::RIND},
    {"nebula", BodyShape::ROUND, ANTENNAE, Pattern::STARS},
    {"comet", BodyShape::COMET, 0, Pattern::SPECKLES},
    {"galaxy", BodyShape::CUBE, RING, Pattern::STARS},
    {"meteor", BodyShape::ROUND, BUMPS, Pattern::CRATERS},
    {"aurora", BodyShape::TALL, 0, Pattern::BANDS},
    {"starlight", BodyShape::GUMDROP, STAR_TOP, Pattern::STARS},
    {"octopus", BodyShape::HEAD, TENTACLES, Pattern::SUCKERS},
    {"puffer", BodyShape::ROUND, SPIKES | FINS, Pattern::FLECKS},
    {"crab", BodyShape::SHELL, CLAWS, Pattern::SPOTS},
    {"turtle", BodyShape::ROUND, FLIPPERS | CARAPACE, Pattern::PLATES},
    {"whale", BodyShape::WHALE, FLUKE | FINS, Pattern::BELLY},
    {"starfish", BodyShape::STAR, 0, Pattern::DIMPLES},
    {"cupcake", BodyShape::CUPCAKE, CHERRY | SPRINKLES, Pattern::WRAPPER},
    {"donut", BodyShape::RING, SPRINKLES, Pattern::ICING},
    {"lollipop", BodyShape::DISC, STICK, Pattern::SWIRL},
    {"macaron", BodyShape::MACARON, RUFFLES, Pattern::FILLING},
    {"candy", BodyShape::WRAPPED, TWISTS, Pattern::TWIRL},
    {"scoop", BodyShape::CONE, DRIPS | CHERRY | SPRINKLES, Pattern::WAFFLE},
};

std::string Lower(const std::string& s) {
  std::string out;
  for (char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

SkinLook LookOf(const Skin& skin) {
  const std::string name = Lower(skin.name);
  for (const SkinLook& look : SKIN_LOOKS)
    if (name == look.name) return look;
  if (skin.group == "FRUITY") return {"", BodyShape::ROUND, STEM | LEAF, Pattern::SPECKLES};
  if (skin.group == "COSMIC") return {"", BodyShape::ROUND, 0, Pattern::STARS};
  if (skin.group == "OCEAN") return {"", BodyShape::ROUND, FINS, Pattern::SPOTS};
  if (skin.group == "SWEETS") return {"", BodyShape::GUMDROP, CHERRY | SPRINKLES, Pattern::NONE};
  return {"", BodyShape::CUBE, 0, Pattern::NONE};
}

// A superellipse's half width at v in [-1, 1] (bottom to top): p 2 is round, larger is boxier.
float Super(float v, float p) { return std::pow(std::max(0.0f, 1.0f - std::pow(std::abs(v), p)), 1.0f / p); }

// A smooth curve through points, evenly in t from the first to the last (Catmull-Rom): a profile
// of (radius, height) pairs from the bottom up, or a path.
template <typename V>
std::function<V(float)> Through(std::vector<V> points) {
  return [points](float t) {
    const int n = int(points.size()) - 1;
    const float x = std::clamp(t, 0.0f, 1.0f) * float(n);
    const int i = std::min(int(x), n - 1);
    const float s = x - float(i), s2 = s * s, s3 = s2 * s;
    const V &p0 = points[size_t(std::max(i - 1, 0))], &p1 = points[size_t(i)], &p2 = points[size_t(i + 1)],
            &p3 = points[size_t(std::min(i + 2, n))];
    return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
  };
}
std::function<Vec2(float)> Profile(std::vector<Vec2> points) {
  auto curve = Through(std::move(points));
  return [curve](float t) {
    Vec2 p = curve(t);
    p.x = t <= 0.0f || t >= 1.0f ? 0.0f : std::max(p.x, 0.0f);  // closed at both ends
    return p;
  };
}

// The body's profile, in body space: 1 tall from y -0.5 (its feet) and at most 0.5 round.
std::function<Vec2(float)> ProfileOf(BodyShape shape) {
  switch (shape) {
    case BodyShape::GUMDROP:  // a flat foot and a dome
      return [](float t) {
        float v = 2.0f * t - 1.0f;
        return Vec2(0.5f * Super(v, v < 0.0f ? 5.0f : 1.9f) * (1.0f - 0.12f * std::max(v, 0.0f)), t - 0.5f);
      };
    case BodyShape::DROP:
    case BodyShape::COMET:  // a round bottom drawn up to a soft point
      return [](float t) {
        float v = 2.0f * t - 1.0f;
        float r = v < 0.0f ? Super(v, 2.2f) : (1.0f - v) * (1.0f + 0.9f * v) * (1.0f - 0.35f * v * v * (1.0f - v));
        return Vec2(0.5f * r, t - 0.5f);
      };
    case BodyShape::TALL:
      return [](float t) { return Vec2(0.42f * Super(2.0f * t - 1.0f, 2.6f), t - 0.5f); };
    case BodyShape::SQUAT:  // lower and wider: a pudding
      return [](float t) { return Vec2(0.5f * Super(2.0f * t - 1.0f, 3.2f), -0.5f + 0.8f * t); };
    case BodyShape::APPLE:  // round, dimpled at top and bottom
      return [](float t) {
        float v = 2.0f * t - 1.0f;
        float r = 0.5f * Super(v, 2.2f) * (1.0f + 0.06f * v);
        float dip = std::exp(-(r / 0.14f) * (r / 0.14f));
        return Vec2(r, 0.5f * v * 0.94f - (v > 0.0f ? 0.1f : -0.04f) * dip);
      };
    case BodyShape::CAN:  // a round-edged drum with a flat top, cut like the fruit
      return [](float t) { return Vec2(0.47f * Super(2.0f * t - 1.0f, 4.5f), -0.5f + 0.92f * t); };
    case BodyShape::EGG:  // narrower above
      return [](float t) {
        float v = 2.0f * t - 1.0f;
        return Vec2(0.47f * Super(v, 2.1f) * (1.0f - 0.16f * v), t - 0.5f);
      };
    case BodyShape::BEAN:  // tall and slim with soft points
      return [](float t) {
        float v = 2.0f * t - 1.0f;
        return Vec2(0.38f * std::pow(Super(v, 2.0f), 0.8f), t - 0.5f);
      };
    case BodyShape::OBLATE:  // wider than tall
      return [](float t) { return Vec2(0.5f * Super(2.0f * t - 1.0f, 2.3f), -0.5f + 0.86f * t); };
    case BodyShape::HEAD:  // a big round head on a short waist, the tentacles round its foot
      return Profile({{0.0f, -0.44f}, {0.26f, -0.43f}, {0.34f, -0.3f}, {0.4f, -0.1f}, {0.45f, 0.1f}, {0.42f, 0.3f},
                      {0.28f, 0.45f}, {0.0f, 0.5f}});
    case BodyShape::SHELL:  // a crab's: wide and low, raised on its legs
      return Profile({{0.0f, -0.34f}, {0.27f, -0.33f}, {0.41f, -0.24f}, {0.45f, -0.08f}, {0.4f, 0.08f},
                      {0.24f, 0.16f}, {0.0f, 0.18f}});
    case BodyShape::WHALE:  // broad, high-browed, on a flat belly
      return Profile({{0.0f, -0.5f}, {0.34f, -0.49f}, {0.47f, -0.38f}, {0.5f, -0.15f}, {0.49f, 0.1f}, {0.42f, 0.3f},
                      {0.26f, 0.42f}, {0.0f, 0.45f}});
    case BodyShape::CUPCAKE:  // a cup flaring up to a lip of cream, then a swirl of three tiers to a peak
      return Profile({{0.0f, -0.5f}, {0.32f, -0.5f}, {0.36f, -0.36f}, {0.41f, -0.22f}, {0.5f, -0.17f},
                      {0.5f, -0.02f}, {0.44f, 0.1f}, {0.38f, 0.14f}, {0.36f, 0.22f}, {0.25f, 0.28f},
                      {0.22f, 0.34f}, {0.12f, 0.42f}, {0.04f, 0.48f}, {0.0f, 0.5f}});
    case BodyShape::MACARON:  // two domed shells pinched round their filling
      return Profile({{0.0f, -0.5f}, {0.4f, -0.49f}, {0.5f, -0.38f}, {0.47f, -0.22f}, {0.41f, -0.15f},
                      {0.47f, -0.08f}, {0.5f, 0.02f}, {0.44f, 0.18f}, {0.26f, 0.3f}, {0.0f, 0.33f}});
    case BodyShape::CONE:  // a scoop on a cone
      return Profile({{0.0f, -0.5f}, {0.05f, -0.49f}, {0.12f, -0.36f}, {0.2f, -0.18f}, {0.27f, -0.02f},
                      {0.33f, 0.02f}, {0.37f, 0.08f}, {0.37f, 0.22f}, {0.3f, 0.38f}, {0.16f, 0.48f}, {0.0f, 0.5f}});
    case BodyShape::ROUND:
    case BodyShape::CUBE:
    case BodyShape::STAR:
    case BodyShape::RING:
    case BodyShape::DISC:
    case BodyShape::WRAPPED:
      break;
  }
  return [](float t) { return Vec2(0.5f * Super(2.0f * t - 1.0f, 2.4f), t - 0.5f); };
}

constexpr float TAU = 6.2831853f;

// A flat outline (its radius at each angle, counted from +x towards +y) puffed out into a pillow
// that faces -z, `depth` either side of its middle and round at its rim.
MeshPtr Puffed(const std::function<float(float)>& outline, float depth, int slices, int rings) {
  return Mesh::Parametric(
      [outline, depth](float u, float v) {
        const float angle = TAU * u, phi = 3.14159265f * v;
        const float r = outline(angle) * std::sin(phi);
        return Vec3(r * std::cos(angle), r * std::sin(angle), -depth * std::cos(phi));
      },
      slices, rings);
}

// A soft tube along a path, as thick as radius(t) and rounded shut at both ends.
MeshPtr Tube(const std::function<Vec3(float)>& path, const std::function<float(float)>& radius, int sides = 8,
             int steps = 12) {
  return Mesh::Parametric(
      [path, radius](float u, float v) {
        const Vec3 along = path(std::min(v + 1e-3f, 1.0f)) - path(std::max(v - 1e-3f, 0.0f));
        const Vec3 tangent = glm::normalize(along);
        const Vec3 side = glm::normalize(glm::cross(tangent, std::abs(tangent.z) < 0.95f ? Vec3(0, 0, 1) : Vec3(1, 0, 0)));
        const Vec3 up = glm::cross(side, tangent);
        const float end = std::min(v, 1.0f - v) / 0.14f;
        const float round = end >= 1.0f ? 1.0f : std::sqrt(std::max(0.0f, 1.0f - (1.0f - end) * (1.0f - end)));
        return path(v) + radius(v) * round * (std::cos(TAU * u) * side + std::sin(TAU * u) * up);
      },
      sides, steps);
}

// A point of the donut's ring: a angle round the ring (from +x towards +y), b round its tube
// (0 outwards, a quarter turn towards the camera), r the tube's radius there.
Vec3 RingAt(float a, float b, float r) {
  const Vec3 out(std::cos(a), std::sin(a), 0.0f);
  return out * (0.32f + r * std::cos(b)) + Vec3(0.0f, 0.0f, -1.25f * r * std::sin(b));
}

// Where the icing runs round the tube at angle a of the ring, from its outer edge to its inner
// one: short of the outer rim, over it where it drips.
Vec2 IcingSpan(float a) {
  const float drip = std::pow(std::max(0.0f, std::sin(5.0f * a + 0.9f)), 4.0f) * std::max(0.2f, -std::sin(a) + 0.4f);
  return {0.95f - 1.1f * drip, 3.14159265f - 0.75f - 0.25f * std::pow(std::max(0.0f, std::sin(4.0f * a + 2.0f)), 3.0f)};
}

// The icing over the front of the donut: a slab a little thicker in its middle, closed under
// itself inside the dough.
MeshPtr Icing() {
  return Mesh::Parametric(
      [](float u, float v) {
        const float a = TAU * u;
        const Vec2 span = IcingSpan(a);
        const bool over = v < 0.5f;
        const float w = over ? 2.0f * v : 2.0f * v - 1.0f;
        const float b = over ? span.x + (span.y - span.x) * w : span.y + (span.x - span.y) * w;
        const float bulge = std::pow(std::max(0.0f, std::sin(3.14159265f * w)), 0.3f);
        return RingAt(a, b, 0.18f + (over ? 0.006f + 0.024f * bulge : 0.006f - 0.016f * bulge));
      },
      48, 14);
}

// A sleeve over a revolved body from its foot to height `to` of its profile, `lift` outside it and
// raised further by ridges(u, t) (a wrapper's pleats, a cone's grid), closed by a lid that stays
// inside the body.
MeshPtr Sleeve(const std::function<Vec2(float)>& profile, float to, float lift,
               const std::function<float(float, float)>& ridges, int slices, int stacks) {
  return Mesh::Parametric(
      [profile, to, lift, ridges](float u, float v) {
        const float a = TAU * u;
        Vec2 p;
        if (v < 0.85f) {
          const float t = to * v / 0.85f;
          p = profile(t);
          p.x += (lift + ridges(u, t)) * std::min(1.0f, p.x / 0.05f);  // shut at the foot's pole
        } else {
          const Vec2 rim = profile(to);
          const float w = (v - 0.85f) / 0.15f;
          p = Vec2((rim.x + lift) * (1.0f - w), rim.y - 0.01f * w);
        }
        return Vec3(p.x * std::cos(a), p.y, p.x * std::sin(a));
      },
      slices, stacks);
}

// A turtle's shell: a dome over the back, tipped back off the face, and its radius and height.
Mat4 CarapaceFrame() {
  return glm::translate(Mat4(1.0f), Vec3(0.0f, 0.04f, 0.1f)) * glm::mat4_cast(EulerToQuat({24.0f, 0.0f, 0.0f}));
}
constexpr float CARAPACE_RADIUS = 0.6f, CARAPACE_HEIGHT = 0.56f;
// A point of the dome at the given tilt from its top and turn round it.
Vec3 CarapaceAt(float tilt, float turn) {
  return {CARAPACE_RADIUS * std::sin(tilt) * std::cos(turn), CARAPACE_HEIGHT * std::cos(tilt),
          CARAPACE_RADIUS * std::sin(tilt) * std::sin(turn)};
}

// An octopus's arm leaving its foot the way `out` points: down to the ground, then curling up.
Vec3 TentacleAt(const Vec3& out, float t) {
  const float curl = std::max(0.0f, t - 0.55f) / 0.45f;
  const float dip = std::sin(1.5707963f * std::min(t / 0.55f, 1.0f));
  return out * (0.16f + 0.5f * t - 0.1f * curl * curl * curl) + Vec3(0.0f, -0.31f - 0.12f * dip + 0.26f * curl * curl, 0.0f);
}
float TentacleRadius(float t) { return 0.11f * (1.0f - 0.55f * t); }

MeshPtr BodyMesh(BodyShape shape) {
  switch (shape) {
    case BodyShape::CUBE:
      return Mesh::RoundedBox(Vec3(Tuning::CHARACTER_SIZE), 0.35f, 3);
    case BodyShape::STAR: {  // standing on two of its arms, one up and two held out
      MeshPtr star = Puffed(
          [](float a) {
            const float arm = 0.5f + 0.5f * std::cos(5.0f * (a - 1.5707963f));
            return 0.3f + 0.28f * std::pow(std::max(arm, 0.0f), 1.4f);
          },
          0.22f, 60, 10);
      return Mesh::Merge({{star.get(), glm::translate(Mat4(1.0f), Vec3(0.0f, -0.03f, 0.0f))}}, "Star");
    }
    case BodyShape::RING:  // upright, its hole towards the camera; a little deeper than wide
      return Mesh::Parametric([](float u, float v) { return RingAt(TAU * u, TAU * v, 0.18f); }, 36, 16);
    case BodyShape::DISC: {  // a round candy up on its stick
      MeshPtr disc = Puffed([](float) { return 0.42f; }, 0.17f, 32, 8);
      return Mesh::Merge({{disc.get(), glm::translate(Mat4(1.0f), Vec3(0.0f, 0.08f, 0.0f))}}, "Disc");
    }
    case BodyShape::WRAPPED: {  // a round sweet lying across, wider than tall
      return Mesh::Parametric(
          [](float u, float v) {
            const float a = TAU * u, phi = 3.14159265f * v;
            return Vec3(-0.38f * std::cos(phi), -0.14f + 0.36f * std::sin(phi) * std::cos(a), 0.33f * std::sin(phi) * std::sin(a));
          },
          24, 16);
    }
    case BodyShape::SHELL:  // low and wide, behind legs and claws: fewer rings up it
      return Mesh::Revolved(ProfileOf(shape), 28, 12);
    default:
      return Mesh::Revolved(ProfileOf(shape), 28, 22);
  }
}

// Where a ray from the body's middle leaves its surface, and the surface's normal there.
struct SurfacePoint {
  Vec3 at{0.0f};
  Vec3 normal{0.0f, 0.0f, -1.0f};
};
SurfacePoint Surface(const Mesh& mesh, const Vec3& from, Vec3 direction) {
  direction = glm::normalize(direction);
  // A ray through the middle of the face runs down a seam of the mesh: the edges count as hits.
  constexpr float EDGE = 1e-5f;
  SurfacePoint best{from + 0.5f * direction, direction};
  float nearest = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    const Vec3 e1 = mesh.positions[b] - mesh.positions[a], e2 = mesh.positions[c] - mesh.positions[a];
    const Vec3 p = glm::cross(direction, e2);
    const float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-9f) continue;
    const Vec3 s = from - mesh.positions[a];
    const float u = glm::dot(s, p) / det;
    if (u < -EDGE || u > 1.0f + EDGE) continue;
    const Vec3 q = glm::cross(s, e1);
    const float v = glm::dot(direction, q) / det;
    if (v < -EDGE || u + v > 1.0f + EDGE) continue;
    const float t = glm::dot(e2, q) / det;
    if (t <= 0.0f || t >= nearest) continue;
    nearest = t;
    best.at = from + t * direction;
    best.normal = glm::normalize((1.0f - u - v) * mesh.normals[a] + u * mesh.normals[b] + v * mesh.normals[c]);
  }
  return best;
}

// Turns -z (the face's way) onto the normal, keeping up as up where it can.
Quat FacingAlong(const Vec3& normal) {
  const Vec3 in = -glm::normalize(normal);
  const Vec3 up = std::abs(in.y) > 0.95f ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 right = glm::normalize(glm::cross(up, in));
  return glm::quat_cast(glm::mat3(right, glm::cross(in, right), in));
}

Mat4 Placed(const Vec3& at, const Quat& turn, const Vec3& scale) {
  return glm::translate(Mat4(1.0f), at) * glm::mat4_cast(turn) * glm::scale(Mat4(1.0f), scale);
}

// A number in [0, 1) from a skin's name and a counter: the same pattern on every build.
float Scatter(const std::string& name, uint32_t k) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  h ^= k * 0x9E3779B9u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return float(h >> 8) / float(1u << 24);
}

Color Mix(const Color& a, const Color& b, float k) {
  return Color(a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, 1.0f);
}

// The parts every skin shares, so that the renderer draws them together.
struct SharedParts {
  // The face and the pattern are flat decals facing out of the body, a hair above it: a few
  // vertices each, which a software renderer's vertex work notices. What grows on the body and
  // shows in its outline is round.
  MeshPtr ball = FacingOut(Mesh::Disc(0.5f, 16));
  MeshPtr dot = FacingOut(Mesh::Disc(0.5f, 8));
  MeshPtr round = Mesh::Sphere(0.5f, 12, 7);
  // sin(pi) comes out a hair below 0, which pow would turn into no number at the tip.
  MeshPtr leaf = Mesh::Revolved(
      [](float t) {
        return Vec2(0.5f * std::pow(std::max(0.0f, std::sin(3.14159265f * t)), 0.8f) * (1.0f - 0.4f * t), t - 0.5f);
      },
      10, 8);
  MeshPtr stem = Mesh::Cylinder(0.5f, 1.0f, 8);
  MaterialPtr ink = Flat("Face Ink", Color(0.1f, 0.07f, 0.12f));
  MaterialPtr white = Flat("Face Light", Color::White());
  MaterialPtr blush = Flat("Face Blush", Color(1.0f, 0.45f, 0.55f));
  MaterialPtr leafGreen = Lit("Skin Leaf", Color(0.3f, 0.72f, 0.28f));
  MaterialPtr stemBrown = Lit("Skin Stem", Color(0.45f, 0.3f, 0.16f));
  MaterialPtr starGlow = Flat("Skin Stars", Color(1.0f, 0.96f, 0.7f));
  MaterialPtr cherry = Lit("Skin Cherry", Color(0.88f, 0.07f, 0.2f));
  MaterialPtr candyStick = Lit("Skin Candy Stick", Color(0.98f, 0.96f, 0.92f));
  // Sprinkles in the face's light, blush and ink, which are drawn anyway, and lemon.
  MaterialPtr sprinkles[4] = {white, blush, ink, Flat("Skin Sprinkles Lemon", Color(1.0f, 0.86f, 0.25f))};

  // A disc facing up turned to face -z, the way a part placed on the body faces out of it.
  static MeshPtr FacingOut(const MeshPtr& disc) {
    return Mesh::Merge({{disc.get(), glm::mat4_cast(glm::angleAxis(glm::radians(-90.0f), Vec3(1.0f, 0.0f, 0.0f)))}}, "Decal");
  }
  static MaterialPtr Flat(const char* name, const Color& c) {
    MaterialPtr m = Material::Create(name, "Unlit", Shading::UNLIT);
    m->SetColor(Names::MAIN_COLOR, c);
    return m;
  }
  static MaterialPtr Lit(const char* name, const Color& c) {
    MaterialPtr m = Material::Create(name, "Standard");
    m->SetColor(Names::MAIN_COLOR, c);
    return m;
  }
  static const SharedParts& Get() {
    static const SharedParts parts;
    return parts;
  }
};

// What one skin's model is made of, worked out once per skin: its meshes and where the face,
// the gloss and the trims go. Building a model from it is only objects.
struct SkinKit {
  struct Part {
    Vec3 at{0.0f};
    Quat turn = QuatIdentity();
    Vec3 scale{1.0f};
  };
  SkinLook look{};
  MeshPtr body;
  MeshPtr pattern;  // empty: none
  Color patternColour;
  bool patternGlows = false;
  std::vector<Part> eyes, cheeks, gloss, inkDots, leaves, stems, cherries, sticks;
  std::vector<std::pair<Part, int>> sprinkles;  // and the colour of each in SharedParts::sprinkles
  Part mouth;
};

// Where a face goes on a body seen from the front: the eyes, the cheeks and the mouth, and the
// gloss's long light. Bodies without a layout take their face from rays out of their middle.
struct FaceLayout {
  Vec2 eyes, cheeks;
  float mouthY;
  Vec2 gloss;
};
const FaceLayout* FaceOf(BodyShape shape) {
  static const FaceLayout HEAD{{0.17f, 0.14f}, {0.3f, -0.02f}, -0.02f, {-0.26f, 0.33f}};
  static const FaceLayout SHELL{{0.17f, 0.42f}, {0.28f, -0.14f}, -0.08f, {-0.3f, 0.04f}};
  static const FaceLayout WHALE{{0.2f, 0.1f}, {0.34f, -0.05f}, -0.05f, {-0.28f, 0.3f}};
  static const FaceLayout STAR{{0.1f, 0.0f}, {0.19f, -0.12f}, -0.12f, {-0.1f, 0.2f}};
  static const FaceLayout CUPCAKE{{0.17f, 0.0f}, {0.3f, -0.12f}, -0.11f, {-0.3f, -0.02f}};
  static const FaceLayout RING{{0.2f, -0.2f}, {0.34f, -0.22f}, -0.36f, {-0.33f, 0.16f}};
  static const FaceLayout DISC{{0.14f, 0.15f}, {0.27f, 0.0f}, 0.0f, {-0.2f, 0.3f}};
  static const FaceLayout MACARON{{0.19f, 0.13f}, {0.33f, 0.02f}, 0.01f, {-0.26f, 0.2f}};
  static const FaceLayout WRAPPED{{0.14f, -0.06f}, {0.25f, -0.2f}, -0.19f, {-0.2f, 0.08f}};
  static const FaceLayout CONE{{0.13f, 0.27f}, {0.24f, 0.15f}, 0.14f, {-0.2f, 0.38f}};
  switch (shape) {
    case BodyShape::HEAD: return &HEAD;
    case BodyShape::SHELL: return &SHELL;
    case BodyShape::WHALE: return &WHALE;
    case BodyShape::STAR: return &STAR;
    case BodyShape::CUPCAKE: return &CUPCAKE;
    case BodyShape::RING: return &RING;
    case BodyShape::DISC: return &DISC;
    case BodyShape::MACARON: return &MACARON;
    case BodyShape::WRAPPED: return &WRAPPED;
    case BodyShape::CONE: return &CONE;
    default: return nullptr;
  }
}

// A flat dot on the surface: a spot, a seed or a crater on the skin.
void AddDot(std::vector<Mesh::Placed>& out, const Mesh& ball, const SurfacePoint& s, const Vec3& size, float spin = 0.0f) {
  const Quat turn = FacingAlong(s.normal) * glm::angleAxis(glm::radians(spin), Vec3(0.0f, 0.0f, 1.0f));
  out.push_back({&ball, Placed(s.at + 0.008f * s.normal, turn, size)});
}

std::shared_ptr<SkinKit> MakeSkinKit(const Skin& skin) {
  const SharedParts& shared = SharedParts::Get();
  auto kit = std::make_shared<SkinKit>();
  const SkinLook look = LookOf(skin);
  kit->look = look;
  MeshPtr base = BodyMesh(look.body);
  if (look.body == BodyShape::COMET) {
    // The point swept back over one shoulder, a comet's tail; the feet stay where they were.
    const Mat4 lean = glm::translate(Mat4(1.0f), Vec3(0.0f, -0.5f, 0.0f)) * glm::mat4_cast(EulerToQuat({-16.0f, 0.0f, -18.0f})) *
                      glm::translate(Mat4(1.0f), Vec3(0.07f, 0.47f, 0.0f)) * glm::scale(Mat4(1.0f), Vec3(0.94f));
    base = Mesh::Merge({{base.get(), lean}}, "Comet");
  }
  const Mesh& ball = *shared.round;
  const Mesh& dot = *shared.dot;
  const float top = base->boundsMax().y;
  const Vec3 middle(0.0f, 0.5f * (base->boundsMin().y + top), 0.0f);
  auto surface = [&](const Vec3& d) { return Surface(*base, middle, d); };

  // ---- the outline: the body and what grows on it, one mesh
  std::vector<Mesh::Placed> body{{base.get(), Mat4(1.0f)}};
  if (look.growth & EARS_ROUND)
    for (float side : {-1.0f, 1.0f})
      body.push_back({&ball, Placed({0.33f * side, top + 0.03f, -0.03f}, EulerToQuat({0.0f, 0.0f, -30.0f * side}),
                                    Vec3(0.3f, 0.28f, 0.18f))});
  if (look.growth & EARS_LONG)
    for (float side : {-1.0f, 1.0f})
      body.push_back({&ball, Placed({0.24f * side, top + 0.02f, 0.05f}, EulerToQuat({0.0f, 0.0f, -34.0f * side}),
                                    Vec3(0.17f, 0.44f, 0.12f))});
  if (look.growth & TUFT) {
    for (float lean : {-30.0f, 0.0f, 30.0f})
      body.push_back({&ball, Placed(Vec3(0.0f, top - 0.06f, 0.0f) + EulerToQuat({0.0f, 0.0f, lean}) * Vec3(0.0f, 0.08f, 0.0f),
                                    EulerToQuat({0.0f, 0.0f, lean}), Vec3(0.1f, lean == 0.0f ? 0.24f : 0.18f, 0.1f))});
    // and little wings at its sides
    for (float side : {-1.0f, 1.0f})
      body.push_back({&ball, Placed({0.5f * side, -0.06f, 0.06f}, EulerToQuat({0.0f, 0.0f, 40.0f * side}),
                                    Vec3(0.13f, 0.32f, 0.22f))});
  }
  if (look.growth & ANTENNAE)
    for (float side : {-1.0f, 1.0f})
      body.push_back({shared.stem.get(), Placed({0.2f * side, top + 0.0f, 0.0f}, EulerToQuat({0.0f, 0.0f, -35.0f * side}),
                                               Vec3(0.045f, 0.22f, 0.045f))});
  if (look.growth & BUMPS)
    for (uint32_t k = 0; k < 6; ++k) {
      const float phi = 1.2f + 6.2831853f * float(k) / 6.0f + 0.5f * Scatter(skin.name, k);
      const SurfacePoint s = surface({std::cos(phi), 0.9f * (Scatter(skin.name, k + 40) - 0.3f), std::sin(phi)});
      if (s.normal.z < -0.6f && std::abs(s.normal.y) < 0.5f) continue;  // the face stays smooth
      body.push_back({&ball, Placed(s.at, QuatIdentity(), Vec3(0.2f + 0.08f * Scatter(skin.name, k + 80)))});
    }
  std::vector<MeshPtr> grown;  // the growths' own meshes, alive until merged
  auto grow = [&](MeshPtr mesh, const Mat4& at = Mat4(1.0f)) {
    body.push_back({mesh.get(), at});
    grown.push_back(std::move(mesh));
  };
  // Turns +y onto the direction.
  auto pointing = [](const Vec3& d) { return Quat(Vec3(0.0f, 1.0f, 0.0f), glm::normalize(d)); };
  if (look.growth & TENTACLES)
    // Eight round the foot, curling up at their tips; two of them at the front under the face.
    for (int k = 0; k < 8; ++k) {
      const float a = TAU * (float(k) + 0.5f) / 8.0f;
      const Vec3 out(std::cos(a), 0.0f, std::sin(a));
      grow(Tube([out](float t) { return TentacleAt(out, t); }, TentacleRadius, 6, 10));
    }
  if (look.growth & SPIKES) {
    MeshPtr spike = Mesh::Revolved([](float t) { return Vec2(0.5f * std::pow(std::max(0.0f, 1.0f - t), 1.3f), t - 0.5f); }, 6, 2);
    for (uint32_t i = 0; i < 30; ++i) {
      const float y = -0.72f + 1.64f * (float(i) + 0.5f) / 30.0f;
      const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
      const float phi = float(i) * 2.39996323f;
      const Vec3 d(r * std::cos(phi), y, r * std::sin(phi));
      if (d.z < -0.5f && std::abs(d.x) < 0.62f && std::abs(d.y) < 0.5f) continue;  // the face stays smooth
      const SurfacePoint s = surface(d);
      const float size = 0.8f + 0.4f * Scatter(skin.name, i + 90);
      body.push_back({spike.get(), Placed(s.at + s.normal * (0.07f * size), pointing(s.normal), Vec3(0.09f, 0.17f, 0.09f) * size)});
    }
    grown.push_back(spike);
  }
  if (look.growth & FINS) {
    const bool whale = look.body == BodyShape::WHALE;
    for (float side : {-1.0f, 1.0f})
      body.push_back({&ball, Placed({(whale ? 0.5f : 0.48f) * side, whale ? -0.3f : -0.08f, 0.04f},
                                    EulerToQuat({0.0f, -20.0f * side, (whale ? 60.0f : 48.0f) * side}),
                                    whale ? Vec3(0.16f, 0.36f, 0.08f) : Vec3(0.13f, 0.26f, 0.06f))});
  }
  if (look.growth & FLIPPERS) {
    for (float side : {-1.0f, 1.0f}) {
      body.push_back({&ball, Placed({0.44f * side, -0.3f, -0.12f}, EulerToQuat({0.0f, 25.0f * side, 30.0f * side}),
                                    Vec3(0.2f, 0.42f, 0.13f))});
      body.push_back({&ball, Placed({0.36f * side, -0.42f, 0.3f}, EulerToQuat({0.0f, -30.0f * side, 60.0f * side}),
                                    Vec3(0.16f, 0.3f, 0.11f))});
    }
    body.push_back({&ball, Placed({0.0f, -0.38f, 0.5f}, EulerToQuat({60.0f, 0.0f, 0.0f}), Vec3(0.12f, 0.22f, 0.1f))});
  }
  if (look.growth & CARAPACE)
    grow(Mesh::Revolved(
             [](float t) {
               if (t < 0.1f) return Vec2(CARAPACE_RADIUS * t / 0.1f, 0.0f);  // its underside, inside the body
               const float up = 1.5707963f * (t - 0.1f) / 0.9f;
               return Vec2(t >= 1.0f ? 0.0f : CARAPACE_RADIUS * std::cos(up), CARAPACE_HEIGHT * std::sin(up));
             },
             24, 8),
         CarapaceFrame());
  if (look.growth & FLUKE) {
    // Raised behind the back and over one shoulder, where the camera sees it.
    const Vec3 end(-0.42f, 0.6f, 0.32f);
    grow(Tube(Through<Vec3>({{0.0f, -0.2f, 0.3f}, {-0.16f, 0.05f, 0.5f}, {-0.34f, 0.36f, 0.44f}, end}),
              [](float t) { return 0.16f - 0.08f * t; }, 8, 12));
    for (float side : {-1.0f, 1.0f})
      body.push_back({&ball, Placed(end + Vec3(0.15f * side, 0.07f, -0.02f), EulerToQuat({0.0f, 0.0f, -28.0f * side - 14.0f}),
                                    Vec3(0.34f, 0.15f, 0.08f))});
  }
  if (look.growth & CLAWS) {
    for (float side : {-1.0f, 1.0f}) {
      // an arm up to a raised pincer: a round palm, a long finger out and a short thumb in
      const Vec3 palm(0.54f * side, 0.27f, -0.1f);
      grow(Tube(Through<Vec3>({{0.32f * side, -0.1f, -0.04f}, {0.5f * side, 0.04f, -0.08f}, palm}),
                [](float) { return 0.06f; }, 8, 8));
      body.push_back({&ball, Placed(palm, EulerToQuat({0.0f, 0.0f, -15.0f * side}), Vec3(0.3f, 0.26f, 0.2f))});
      body.push_back({&ball, Placed(palm + Vec3(0.05f * side, 0.17f, 0.0f), EulerToQuat({0.0f, 0.0f, 12.0f * side}),
                                    Vec3(0.15f, 0.3f, 0.13f))});
      body.push_back({&ball, Placed(palm + Vec3(-0.11f * side, 0.12f, 0.0f), EulerToQuat({0.0f, 0.0f, 48.0f * side}),
                                    Vec3(0.1f, 0.2f, 0.1f))});
      // three thin legs to the ground
      for (float z : {-0.14f, 0.06f, 0.26f})
        grow(Tube(Through<Vec3>({{0.28f * side, -0.22f, z}, {0.46f * side, -0.2f, z * 1.2f}, {0.53f * side, -0.5f, z * 1.3f}}),
                  [](float t) { return 0.045f * (1.0f - 0.4f * t); }, 5, 6));
      // and the eyes up on stalks
      grow(Tube(Through<Vec3>({{0.12f * side, 0.08f, -0.06f}, {0.15f * side, 0.26f, -0.1f}, {0.17f * side, 0.4f, -0.1f}}),
                [](float) { return 0.04f; }, 6, 6));
      body.push_back({&ball, Placed({0.17f * side, 0.42f, -0.1f}, QuatIdentity(), Vec3(0.21f))});
    }
  }
  if (look.growth & TWISTS) {
    // A wrapper twisted shut at each side and fanning out in pleats: along x, radius.
    const auto twist = Through<Vec2>({{0.3f, 0.0f}, {0.33f, 0.1f}, {0.42f, 0.06f}, {0.52f, 0.11f}, {0.61f, 0.19f},
                                      {0.655f, 0.16f}, {0.665f, 0.0f}});
    for (float side : {-1.0f, 1.0f})
      grow(Mesh::Parametric(
          [twist, side](float u, float v) {
            const Vec2 p = twist(v);
            const float r = v <= 0.0f || v >= 1.0f ? 0.0f : std::max(p.y, 0.0f), a = TAU * u;
            const float pleat = 1.0f + 0.22f * std::cos(7.0f * a) * std::clamp((p.x - 0.44f) / 0.14f, 0.0f, 1.0f);
            return Vec3(side * p.x, -0.14f + r * pleat * std::cos(a), 0.85f * r * pleat * std::sin(a));
          },
          28, 8));
  }
  if (look.growth & DRIPS) {
    // The scoop's melting edge over the cone, and drops running down it.
    for (uint32_t k = 0; k < 6; ++k) {
      const float a = TAU * (float(k) + 0.3f * Scatter(skin.name, k + 60)) / 6.0f + 0.9f;
      const float drop = 0.5f + 0.5f * Scatter(skin.name, k + 70);
      const float r = 0.31f - 0.03f * drop;
      body.push_back({&ball, Placed({r * std::cos(a), 0.01f - 0.03f * drop, r * std::sin(a)}, QuatIdentity(),
                                    Vec3(0.1f, 0.12f + 0.06f * drop, 0.1f))});
    }
  }
  if (look.growth & RUFFLES)
    // The frilly foot of each shell, either side of the filling.
    for (float y : {-0.205f, -0.095f})
      grow(Mesh::Parametric(
          [y](float u, float v) {
            const float a = TAU * u, b = TAU * v;
            const float r = 0.03f * (0.75f + 0.4f * std::sqrt(std::abs(std::sin(18.0f * a))));
            return Vec3(std::cos(a), 0.0f, std::sin(a)) * (0.44f + r * std::cos(b)) + Vec3(0.0f, y + r * std::sin(b), 0.0f);
          },
          54, 4));
  kit->body = Mesh::Merge(body, skin.prefab);
  // A pattern that covers the body's front (a donut's icing) is made now: the face sits on it.
  MeshPtr cover;
  if (look.pattern == Pattern::ICING) cover = Icing();
  const MeshPtr seen = cover ? Mesh::Merge({{kit->body.get(), Mat4(1.0f)}, {cover.get(), Mat4(1.0f)}}) : kit->body;

  // ---- the face, on the side towards the camera
  auto place = [&](const Vec3& d, const Vec3& scale, float spin = 0.0f) {
    SurfacePoint s = surface(d);
    SkinKit::Part part;
    part.at = s.at + 0.012f * s.normal;
    part.turn = FacingAlong(s.normal) * glm::angleAxis(glm::radians(spin), Vec3(0, 0, 1));
    part.scale = scale;
    return part;
  };
  if (const FaceLayout* layout = FaceOf(look.body)) {
    // Seen from the front, where a ray out of the middle would miss a ring's hole, a star's
    // arms or eyes up on stalks.
    auto front = [&](const Vec2& at, const Vec3& scale, float spin = 0.0f) {
      const SurfacePoint s = Surface(*seen, Vec3(at, -2.0f), Vec3(0.0f, 0.0f, 1.0f));
      SkinKit::Part part;
      part.at = s.at + 0.012f * s.normal;
      part.turn = FacingAlong(s.normal) * glm::angleAxis(glm::radians(spin), Vec3(0, 0, 1));
      part.scale = scale;
      return part;
    };
    for (float side : {-1.0f, 1.0f}) {
      kit->eyes.push_back(front({layout->eyes.x * side, layout->eyes.y}, Vec3(1.0f)));
      kit->cheeks.push_back(front({layout->cheeks.x * side, layout->cheeks.y}, Vec3(0.13f, 0.075f, 0.03f)));
    }
    kit->mouth = front({0.0f, layout->mouthY}, Vec3(1.0f));
    // A long light and a dot beside it; the sea's wet skin shines again low on the other side.
    const float k = skin.group == "SWEETS" ? 1.0f : 0.85f;
    kit->gloss.push_back(front(layout->gloss, Vec3(0.18f * k, 0.08f * k, 0.03f), -35.0f));
    kit->gloss.push_back(front(layout->gloss + Vec2(0.14f, 0.08f), Vec3(0.055f * k, 0.055f * k, 0.03f)));
    if (skin.group == "OCEAN") {
      kit->gloss.push_back(front({-layout->gloss.x * 0.95f, layout->cheeks.y - 0.12f}, Vec3(0.11f, 0.04f, 0.03f), 35.0f));
      kit->gloss.push_back(front({-layout->gloss.x * 0.95f - 0.1f, layout->cheeks.y - 0.02f}, Vec3(0.035f, 0.035f, 0.03f)));
    }
  } else {
    const float eyeY = look.body == BodyShape::SQUAT || look.body == BodyShape::OBLATE ? 0.16f : 0.12f;
    for (float side : {-1.0f, 1.0f}) {
      kit->eyes.push_back(place({0.3f * side, eyeY, -1.0f}, Vec3(1.0f)));
      kit->cheeks.push_back(place({0.52f * side, eyeY - 0.22f, -1.0f}, Vec3(0.13f, 0.075f, 0.03f)));
    }
    kit->mouth = place({0.0f, eyeY - 0.24f, -1.0f}, Vec3(1.0f));
    // The shine of glossy jelly (smaller on a fruit's peel): a long light on the upper side and a
    // dot beside it; the sea's wet skin shines again low on the other side.
    if (skin.group != "COSMIC") {
      const float k = skin.group == "FRUITY" ? 0.7f : 1.0f;
      kit->gloss.push_back(place({-0.55f, 0.75f, -0.75f}, Vec3(0.2f * k, 0.09f * k, 0.03f), -35.0f));
      kit->gloss.push_back(place({-0.28f, 0.95f, -0.7f}, Vec3(0.06f * k, 0.06f * k, 0.03f)));
    }
    if (skin.group == "OCEAN") {
      kit->gloss.push_back(place({0.62f, -0.3f, -0.75f}, Vec3(0.12f, 0.045f, 0.03f), 35.0f));
      kit->gloss.push_back(place({0.42f, -0.2f, -0.85f}, Vec3(0.035f, 0.035f, 0.03f)));
    }
  }

  // ---- the pattern, one mesh in one colour
  std::vector<Mesh::Placed> pattern;
  std::vector<MeshPtr> keep;  // the pattern's own pieces, alive until merged
  const Color c = skin.color;
  auto inFace = [](const Vec3& d) { return d.z < -0.35f && std::abs(d.x) < 0.75f && d.y > -0.45f && d.y < 0.45f; };
  // Points spread evenly over the body (a golden-angle spiral), off the face.
  auto spread = [&](int count, float yFrom, float yTo, auto&& each) {
    for (int i = 0; i < count; ++i) {
      const float y = yFrom + (yTo - yFrom) * (float(i) + 0.5f) / float(count);
      const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
      const float phi = float(i) * 2.39996323f + Scatter(skin.name, uint32_t(i)) * 0.4f;
      const Vec3 d(r * std::cos(phi), y, r * std::sin(phi));
      if (inFace(glm::normalize(d))) continue;
      each(i, d);
    }
  };
  MeshPtr star = Mesh::Star(0.5f, 0.22f, 0.35f, 5);
  keep.push_back(star);
  switch (look.pattern) {
    case Pattern::SPOTS:
      kit->patternColour = Mix(c, Color::White(), 0.75f);
      spread(16, -0.75f, 0.85f, [&](int i, const Vec3& d) {
        AddDot(pattern, dot, surface(d), Vec3(0.17f + 0.05f * Scatter(skin.name, uint32_t(i) + 7), 0.15f, 0.04f));
      });
      break;
    case Pattern::SPECKLES:
      kit->patternColour = skin.group == "COSMIC" ? Color(0.55f, 0.88f, 1.0f) : Mix(c, Color(1.0f, 0.95f, 0.6f), 0.7f);
      kit->patternGlows = skin.group == "COSMIC";
      spread(34, -0.8f, 0.92f, [&](int i, const Vec3& d) {
        const float r = skin.group == "COSMIC" ? 0.05f + 0.05f * Scatter(skin.name, uint32_t(i) + 21) : 0.05f;
        AddDot(pattern, dot, surface(d), Vec3(r, r, 0.03f));
      });
      break;
    case Pattern::DIMPLES:
      kit->patternColour = Mix(c, Color(0.6f, 0.25f, 0.0f), 0.3f);
      spread(60, -0.85f, 0.95f, [&](int, const Vec3& d) { AddDot(pattern, dot, surface(d), Vec3(0.045f, 0.045f, 0.02f)); });
      break;
    case Pattern::CRATERS:  // glowing hot, as a meteor's are
      kit->patternColour = Color(1.0f, 0.86f, 0.45f);
      kit->patternGlows = true;
      spread(12, -0.7f, 0.9f, [&](int i, const Vec3& d) {
        const float r = 0.11f + 0.08f * Scatter(skin.name, uint32_t(i) + 3);
        AddDot(pattern, dot, surface(d), Vec3(r, r * 0.9f, 0.04f));
      });
      break;
    case Pattern::STARS:
      kit->patternColour = Color(1.0f, 0.96f, 0.7f);
      kit->patternGlows = true;
      spread(18, -0.7f, 0.95f, [&](int i, const Vec3& d) {
        const float r = 0.07f + 0.07f * Scatter(skin.name, uint32_t(i) + 11);
        AddDot(pattern, *star, surface(d), Vec3(r, r, 0.12f), 40.0f * Scatter(skin.name, uint32_t(i) + 5));
      });
      break;
    case Pattern::STRIPES:
    case Pattern::BANDS:
    case Pattern::RIND: {
      // Bands round the body, a hair outside its surface.
      const bool bands = look.pattern == Pattern::BANDS;
      kit->patternColour = look.pattern == Pattern::RIND ? Color(0.22f, 0.6f, 0.3f)
                           : bands                      ? Color(0.75f, 0.6f, 1.0f)
                                                        : Mix(c, Color(1.0f, 0.97f, 0.9f), 0.7f);
      kit->patternGlows = bands;
      const auto profile = ProfileOf(look.body);
      std::vector<std::pair<float, float>> ranges;
      if (look.pattern == Pattern::RIND)
        ranges = {{0.0f, 0.2f}};
      else if (bands)
        ranges = {{0.1f, 0.17f}, {0.66f, 0.72f}, {0.8f, 0.85f}};
      else
        ranges = {{0.12f, 0.2f}, {0.7f, 0.78f}, {0.86f, 0.92f}};
      for (const std::pair<float, float>& range : ranges) {
        const float from = range.first, to = range.second;
        MeshPtr band = Mesh::Revolved(
            [profile, from, to](float t) {
              Vec2 p = profile(from + (to - from) * t);
              return Vec2(p.x * 1.015f + 0.004f, p.y);
            },
            28, 4);
        keep.push_back(band);
        pattern.push_back({band.get(), Mat4(1.0f)});
      }
      if (look.pattern == Pattern::RIND)  // and dark seeds over the red
        spread(14, -0.35f, 0.8f, [&](int i, const Vec3& d) {
          SurfacePoint s = surface(d);
          SkinKit::Part seed;
          seed.at = s.at + 0.01f * s.normal;
          seed.turn = FacingAlong(s.normal) * glm::angleAxis(glm::radians(20.0f * (Scatter(skin.name, uint32_t(i)) - 0.5f)), Vec3(0, 0, 1));
          seed.scale = Vec3(0.055f, 0.09f, 0.03f);
          kit->inkDots.push_back(seed);
        });
      break;
    }
    case Pattern::SEED_RING: {
      // The cut top of the fruit: a pale heart with a ring of dark seeds round it.
      kit->patternColour = Color(0.98f, 0.96f, 0.78f);
      const float y = base->boundsMax().y;
      pattern.push_back({&ball, Placed({0.0f, y, 0.0f}, QuatIdentity(), Vec3(0.34f, 0.04f, 0.34f))});
      for (int i = 0; i < 12; ++i) {
        const float phi = 6.2831853f * float(i) / 12.0f;
        SkinKit::Part seed;
        seed.at = Vec3(0.27f * std::cos(phi), y + 0.03f, 0.27f * std::sin(phi));
        seed.turn = glm::angleAxis(-phi, Vec3(0, 1, 0)) * glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));
        seed.scale = Vec3(0.09f, 0.045f, 0.03f);
        kit->inkDots.push_back(seed);
      }
      // and the cut's pale rim with seeds under it round the sides, seen from the front
      {
        const auto profile = ProfileOf(look.body);
        MeshPtr rim = Mesh::Revolved(
            [profile](float t) {
              Vec2 p = profile(0.86f + 0.14f * t);
              return Vec2(p.x * 1.015f + 0.004f, p.y);
            },
            28, 4);
        keep.push_back(rim);
        pattern.push_back({rim.get(), Mat4(1.0f)});
      }
      for (int i = 0; i < 16; ++i) {
        const float phi = 6.2831853f * (float(i) + 0.5f) / 16.0f;
        const Vec3 d(std::cos(phi), 0.42f + 0.12f * float(i % 2), std::sin(phi));
        if (d.z < -0.55f && std::abs(d.x) < 0.6f) continue;  // not over the face
        const SurfacePoint sp = surface(d);
        SkinKit::Part seed;
        seed.at = sp.at + 0.01f * sp.normal;
        seed.turn = FacingAlong(sp.normal);
        seed.scale = Vec3(0.045f, 0.08f, 0.03f);
        kit->inkDots.push_back(seed);
      }
      break;
    }
    case Pattern::CREASE:  // a darker seam from the stem down the side
      kit->patternColour = Mix(c, Color(0.1f, 0.0f, 0.15f), 0.35f);
      for (int i = 0; i < 9; ++i) {
        const float y = -0.6f + 1.45f * float(i) / 8.0f;
        AddDot(pattern, dot, surface({0.85f, y, -0.45f}), Vec3(0.05f, 0.2f, 0.03f));
      }
      break;
    case Pattern::RIBS:  // a banana's ridges, up its sides
      kit->patternColour = Mix(c, Color(0.5f, 0.35f, 0.0f), 0.55f);
      for (float phi : {0.3f, 1.3f, 1.85f, 2.8f, 4.0f}) {
        for (int i = 0; i < 7; ++i) {
          const float y = -0.7f + 1.4f * float(i) / 6.0f;
          const Vec3 d(std::cos(phi), y, std::sin(phi));
          if (inFace(glm::normalize(d))) continue;
          AddDot(pattern, dot, surface(d), Vec3(0.035f, 0.17f, 0.02f));
        }
      }
      break;
    case Pattern::SUCKERS: {
      // Pale suckers along the arms the camera sees, and a few spots on the head.
      kit->patternColour = Mix(c, Color::White(), 0.6f);
      for (int k = 0; k < 8; ++k) {
        const float a = TAU * (float(k) + 0.5f) / 8.0f;
        const Vec3 out(std::cos(a), 0.0f, std::sin(a));
        if (out.z > 0.1f) continue;
        for (float t : {0.42f, 0.62f, 0.8f, 0.94f}) {
          const Vec3 at = TentacleAt(out, t);
          const SurfacePoint sp = Surface(*kit->body, Vec3(at.x, at.y, -2.0f), Vec3(0.0f, 0.0f, 1.0f));
          if (sp.normal.z > -0.3f) continue;
          const float r = 1.1f * TentacleRadius(t);
          AddDot(pattern, dot, sp, Vec3(r, r, 0.03f));
        }
      }
      spread(10, 0.35f, 0.95f, [&](int i, const Vec3& d) {
        const float r = 0.07f + 0.05f * Scatter(skin.name, uint32_t(i) + 7);
        AddDot(pattern, dot, surface(d), Vec3(r, r * 0.9f, 0.03f));
      });
      break;
    }
    case Pattern::FLECKS:  // a puffer's dark flecks over its back
      kit->patternColour = Mix(c, Color(0.35f, 0.22f, 0.1f), 0.55f);
      spread(30, -0.5f, 0.95f, [&](int i, const Vec3& d) {
        const float r = 0.05f + 0.05f * Scatter(skin.name, uint32_t(i) + 13);
        AddDot(pattern, dot, surface(d), Vec3(r, r, 0.03f));
      });
      break;
    case Pattern::PLATES: {
      // The plates of the shell over a turtle's back, the green between them, and a rim.
      kit->patternColour = Color(0.6f, 0.42f, 0.2f);
      const Mat4 shell = CarapaceFrame();
      MeshPtr rim = Mesh::Torus(CARAPACE_RADIUS + 0.01f, 0.05f, 360.0f, 28, 6);
      keep.push_back(rim);
      pattern.push_back({rim.get(), shell * glm::translate(Mat4(1.0f), Vec3(0.0f, 0.03f, 0.0f))});
      // one on top, a ring of six round it and nine lower down, each a low bump
      MeshPtr plate = Mesh::Sphere(0.5f, 8, 4);
      keep.push_back(plate);
      for (int i = 0; i < 16; ++i) {
        const bool top = i == 0, inner = i < 7;
        const float tilt = top ? 0.0f : inner ? 0.62f : 1.18f;
        const float turn = inner ? TAU * (float(i) + 0.5f) / 6.0f : TAU * float(i - 7) / 9.0f;
        const Vec3 at = CarapaceAt(tilt, turn);
        const Vec3 n = glm::normalize(at / Vec3(CARAPACE_RADIUS * CARAPACE_RADIUS, CARAPACE_HEIGHT * CARAPACE_HEIGHT,
                                                CARAPACE_RADIUS * CARAPACE_RADIUS));
        const float size = top ? 0.34f : inner ? 0.3f : 0.26f;
        pattern.push_back({plate.get(), shell * Placed(at, Quat(Vec3(0.0f, 1.0f, 0.0f), n), Vec3(size, 0.09f, size))});
      }
      break;
    }
    case Pattern::BELLY: {
      // A whale's pale belly under its smile, and the spout it blows from the top of its head.
      kit->patternColour = Color(0.8f, 0.91f, 1.0f);
      kit->patternGlows = true;  // the spout is water in the light
      const SurfacePoint low = Surface(*kit->body, Vec3(0.0f, -0.3f, -2.0f), Vec3(0.0f, 0.0f, 1.0f));
      AddDot(pattern, *shared.ball, low, Vec3(0.62f, 0.28f, 0.03f));
      for (int i = 0; i < 2; ++i)
        pattern.push_back({&ball, Placed({0.0f, top + 0.01f + 0.08f * float(i), -0.08f}, QuatIdentity(), Vec3(0.12f + 0.02f * float(i)))});
      for (int i = 0; i < 5; ++i) {
        const float a = glm::radians(-64.0f + 32.0f * float(i));
        const Vec3 at(0.22f * std::sin(a), top + 0.19f - 0.06f * std::abs(float(i - 2)), -0.08f);
        pattern.push_back({&ball, Placed(at, QuatIdentity(), Vec3(i == 2 ? 0.15f : 0.12f))});
      }
      break;
    }
    case Pattern::WRAPPER: {
      // A cake's paper cup: pleated, in a pale candy colour, up to the cream's lip.
      kit->patternColour = Color(0.62f, 0.86f, 1.0f);
      MeshPtr cup = Sleeve(ProfileOf(look.body), 0.22f, 0.014f,
                           [](float u, float) { return 0.022f * std::pow(0.5f + 0.5f * std::cos(TAU * 16.0f * u), 2.0f); }, 64, 8);
      keep.push_back(cup);
      pattern.push_back({cup.get(), Mat4(1.0f)});
      break;
    }
    case Pattern::WAFFLE: {
      // The cone's crossed ridges.
      kit->patternColour = Color(0.86f, 0.62f, 0.34f);
      MeshPtr cone = Sleeve(ProfileOf(look.body), 0.4f, 0.012f,
                            [](float u, float t) {
                              auto ridge = [](float x) { return std::pow(0.5f + 0.5f * std::cos(TAU * x), 10.0f); };
                              return 0.018f * std::max(ridge(7.0f * u + 4.0f * t), ridge(7.0f * u - 4.0f * t));
                            },
                            56, 14);
      keep.push_back(cone);
      pattern.push_back({cone.get(), Mat4(1.0f)});
      break;
    }
    case Pattern::ICING:
      kit->patternColour = Color(1.0f, 0.55f, 0.74f);
      pattern.push_back({cover.get(), Mat4(1.0f)});
      break;
    case Pattern::SWIRL: {
      // A candy's pale spiral round the middle of its face, in short strokes.
      kit->patternColour = Mix(c, Color::White(), 0.7f);
      const float turns = 3.2f, to = TAU * turns;
      for (float phi = 0.5f; phi < to;) {
        const float r = 0.4f * phi / to;
        const Vec2 at(r * std::cos(phi), 0.08f + r * std::sin(phi));
        const SurfacePoint sp = Surface(*kit->body, Vec3(at, -2.0f), Vec3(0.0f, 0.0f, 1.0f));
        const float along = glm::degrees(phi + std::atan(phi));  // the spiral's way
        AddDot(pattern, dot, sp, Vec3(0.075f, 0.05f + 0.02f * r / 0.4f, 0.03f), along);
        phi += 0.035f / std::max(r, 0.03f);
      }
      break;
    }
    case Pattern::FILLING: {
      // The cream between the shells, a little inside their frilly feet.
      kit->patternColour = Color(1.0f, 0.96f, 0.86f);
      MeshPtr cream = Mesh::Torus(0.4f, 0.065f, 360.0f, 32, 8);
      keep.push_back(cream);
      pattern.push_back({cream.get(), glm::translate(Mat4(1.0f), Vec3(0.0f, -0.15f, 0.0f))});
      break;
    }
    case Pattern::TWIRL:  // a wrapper's slanting stripes, in strokes over its front
      kit->patternColour = Mix(c, Color::White(), 0.8f);
      for (float x0 : {-0.3f, -0.1f, 0.1f, 0.3f})
        for (int i = 0; i < 9; ++i) {
          const float y = -0.46f + 0.64f * float(i) / 8.0f;
          const Vec2 at(x0 + 0.45f * (y + 0.14f), y);
          if (std::abs(at.x) > 0.36f) continue;
          const SurfacePoint sp = Surface(*base, Vec3(at, -2.0f), Vec3(0.0f, 0.0f, 1.0f));
          if (sp.normal.z > -0.2f) continue;
          AddDot(pattern, dot, sp, Vec3(0.05f, 0.1f, 0.03f), -24.0f);
        }
      break;
    case Pattern::NONE:
      break;
  }
  // What grows in the pattern's glowing colour: antennae's tips, a ring, a star on top.
  if (look.growth & ANTENNAE)
    for (float side : {-1.0f, 1.0f})
      pattern.push_back({&ball, Placed(Vec3(0.2f * side, top + 0.0f, 0.0f) +
                                           EulerToQuat({0.0f, 0.0f, -35.0f * side}) * Vec3(0.0f, 0.13f, 0.0f),
                                       QuatIdentity(), Vec3(0.15f))});
  if (look.growth & RING) {
    MeshPtr ring = Mesh::Torus(0.56f, 0.035f, 360.0f, 32, 6);
    keep.push_back(ring);
    pattern.push_back({ring.get(), Placed({0.0f, 0.0f, 0.0f}, EulerToQuat({-14.0f, 0.0f, 16.0f}), Vec3(1.0f))});
  }
  if (look.growth & STAR_TOP)
    pattern.push_back({star.get(), Placed({0.0f, top + 0.05f, 0.0f}, QuatIdentity(), Vec3(0.34f, 0.34f, 0.3f))});
  if (!pattern.empty()) {
    kit->pattern = Mesh::Merge(pattern, skin.prefab + " pattern");
  }

  // ---- the toppings of a sweet
  const float crown = kit->body->boundsMax().y;
  if (look.growth & CHERRY) {
    SkinKit::Part cherry;
    cherry.at = Vec3(0.0f, crown + 0.07f, -0.02f);
    cherry.scale = Vec3(0.21f, 0.2f, 0.21f);
    kit->cherries.push_back(cherry);
    SkinKit::Part shine;
    shine.at = cherry.at + Vec3(-0.04f, 0.035f, -0.095f);
    shine.turn = FacingAlong({-0.35f, 0.3f, -0.9f});
    shine.scale = Vec3(0.05f, 0.035f, 0.03f);
    kit->gloss.push_back(shine);
  }
  if (look.growth & STICK) {
    SkinKit::Part stick;
    stick.at = Vec3(0.0f, -0.36f, 0.0f);
    stick.scale = Vec3(0.08f, 0.3f, 0.08f);
    kit->sticks.push_back(stick);
  }
  if (look.growth & SPRINKLES) {
    // Scattered over the top, off the face, in three colours: the light and chocolate, with blush
    // beside a cherry (whose red is a draw of its own already) and lemon without.
    const int colours[2][3] = {{0, 3, 2}, {0, 1, 2}};
    const int* palette = colours[(look.growth & CHERRY) ? 1 : 0];
    auto sprinkle = [&](uint32_t i, const Vec3& at, const Vec3& normal) {
      SkinKit::Part part;
      part.at = at + 0.016f * normal;
      part.turn = FacingAlong(normal) * glm::angleAxis(TAU * Scatter(skin.name, i + 300), Vec3(0, 0, 1));
      part.scale = Vec3(0.075f, 0.028f, 0.03f);
      kit->sprinkles.push_back({part, palette[i % 3]});
    };
    if (look.body == BodyShape::RING) {
      for (uint32_t i = 0; i < 30; ++i) {
        const float a = TAU * (float(i) + 0.5f * Scatter(skin.name, i + 200)) / 30.0f;
        const Vec2 span = IcingSpan(a);
        const float w = 0.2f + 0.6f * Scatter(skin.name, i + 230);
        const float b = span.x + (span.y - span.x) * w;
        const Vec3 at = RingAt(a, b, 0.21f);
        if (glm::length(Vec2(at) - Vec2(0.0f, -0.3f)) < 0.3f) continue;  // the face
        sprinkle(i, at, glm::normalize(RingAt(a, b, 1.0f) - RingAt(a, b, 0.0f)));
      }
    } else {
      const Vec3 from(0.0f, crown - 0.35f, 0.0f);
      for (uint32_t i = 0; i < 26; ++i) {
        const float y = 0.2f + 0.75f * (float(i) + 0.5f) / 26.0f;
        const float r = std::sqrt(1.0f - y * y), phi = float(i) * 2.39996323f;
        const Vec3 d(r * std::cos(phi), y, r * std::sin(phi));
        if (d.z < -0.5f && y < 0.6f) continue;  // the face
        const SurfacePoint sp = Surface(*kit->body, from, d);
        sprinkle(i, sp.at, sp.normal);
      }
    }
  }

  // ---- the trims of a fruit
  if (look.growth & STEM) {
    SkinKit::Part stem;
    stem.at = Vec3(0.02f, top + 0.02f, 0.0f);
    stem.turn = EulerToQuat({0.0f, 0.0f, -12.0f});
    stem.scale = Vec3(0.06f, 0.2f, 0.06f);
    kit->stems.push_back(stem);
  }
  if (look.growth & TIPS)  // a banana's dark ends
    for (float end : {-1.0f, 1.0f}) {
      SkinKit::Part tip;
      tip.at = Vec3(0.0f, end > 0.0f ? top + 0.04f : base->boundsMin().y + 0.03f, 0.0f);
      tip.scale = end > 0.0f ? Vec3(0.09f, 0.16f, 0.09f) : Vec3(0.1f, 0.06f, 0.1f);
      kit->stems.push_back(tip);
    }
  if (look.growth & LEAF) {
    // Flat to the view and leaning out from the stem, so even the shop's small picture shows it.
    SkinKit::Part leaf;
    leaf.turn = EulerToQuat({0.0f, 0.0f, -55.0f});
    leaf.at = Vec3(0.05f, top - 0.01f, -0.04f) + leaf.turn * Vec3(0.0f, 0.17f, 0.0f);
    leaf.scale = Vec3(0.2f, 0.36f, 0.05f);
    kit->leaves.push_back(leaf);
  }
  return kit;
}

SceneObject* AddPart(World& world, const char* name, SceneObject* parent, const SkinKit::Part& part, const MeshPtr& mesh,
                     const MaterialPtr& material) {
  SceneObject* o = world.CreateObject(name, parent);
  o->SetLocalPosition(part.at);
  o->SetLocalRotation(part.turn);
  o->SetLocalScale(part.scale);
  if (mesh) o->AddComponent<MeshRenderer>(mesh, material)->castShadows = false;
  return o;
}

SceneObject* BuildSkinModel(World& world, const Skin& skin, const SkinKit& kit) {
  const SharedParts& shared = SharedParts::Get();
  SceneObject* root = world.CreateObject(skin.prefab);
  // Everything drawn hangs under one holder about the feet, which a hit squashes; the squeeze
  // the game gives the player scales the whole model above it, as before.
  SceneObject* squashed = world.CreateObject("Squash", root);
  SceneObject* body = world.CreateObject("Body", squashed);
  body->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, 0.0f});
  MaterialPtr m = Material::Create(skin.name, "Character", Shading::CHARACTER);
  m->SetColor(Names::MAIN_COLOR, skin.color);
  // A dark contour in a white halo: one of them sets the body off from any theme's track and sky.
  m->SetColor("_outline_color", Contrast::DARK_INK);
  m->SetColor("_halo_color", Color::White());
  if (skin.group == "COSMIC") m->SetFloat("_glow", 0.6f);
  body->AddComponent<MeshRenderer>(kit.body, m);

  if (kit.pattern) {
    MaterialPtr p = Material::Create(skin.name + " pattern", kit.patternGlows ? "Unlit" : "Standard",
                                     kit.patternGlows ? Shading::UNLIT : Shading::LIT);
    p->SetColor(Names::MAIN_COLOR, kit.patternColour);
    SceneObject* pattern = world.CreateObject("Pattern", body);
    pattern->AddComponent<MeshRenderer>(kit.pattern, p)->castShadows = false;
  }

  auto* face = root->AddComponent<CharacterFace>();
  face->squashed = squashed;
  face->seed = uint32_t(Scatter(skin.name, 0xFACEu) * 4294967040.0f) | 1u;
  face->eyeScale = Vec3(0.15f, 0.19f, 1.0f);
  for (const SkinKit::Part& at : kit.eyes) {
    SceneObject* socket = AddPart(world, "Eye Socket", body, at, nullptr, nullptr);
    SceneObject* eye = AddPart(world, "Eye", socket, {Vec3(0.0f), QuatIdentity(), face->eyeScale}, shared.ball, shared.ink);
    AddPart(world, "Eye Light", eye, {Vec3(-0.2f, 0.22f, -0.004f), QuatIdentity(), Vec3(0.4f, 0.34f, 1.0f)}, shared.ball, shared.white);
    face->eyes.push_back(eye);
  }
  for (const SkinKit::Part& at : kit.cheeks) AddPart(world, "Cheek", body, at, shared.ball, shared.blush);
  for (const SkinKit::Part& at : kit.gloss) AddPart(world, "Gloss", body, at, shared.ball, shared.white);
  for (const SkinKit::Part& at : kit.inkDots) AddPart(world, "Seed", body, at, shared.ball, shared.ink);
  for (const SkinKit::Part& at : kit.stems) AddPart(world, "Stem", body, at, shared.stem, shared.stemBrown);
  for (const SkinKit::Part& at : kit.leaves) AddPart(world, "Leaf", body, at, shared.leaf, shared.leafGreen);
  for (const SkinKit::Part& at : kit.cherries) AddPart(world, "Cherry", body, at, shared.round, shared.cherry);
  for (const SkinKit::Part& at : kit.sticks) AddPart(world, "Stick", body, at, shared.stem, shared.candyStick);
  for (const auto& [at, colour] : kit.sprinkles) AddPart(world, "Sprinkle", body, at, shared.ball, shared.sprinkles[colour]);

  SceneObject* mouth = AddPart(world, "Mouth", body, kit.mouth, nullptr, nullptr);
  // The mouths are beads of the eyes' ball and ink, so the face is drawn in the eyes' one call.
  // A curve of a few strokes, each a ball drawn out along it.
  auto arc = [&](const char* name, float centreY, float radius, float fromDegrees, float toDegrees, int strokes,
                 float thickness) {
    SceneObject* o = AddPart(world, name, mouth, {}, nullptr, nullptr);
    const float step = (toDegrees - fromDegrees) / float(strokes);
    const float length = 2.0f * radius * std::sin(glm::radians(0.5f * std::abs(step))) + 1.1f * thickness;
    for (int i = 0; i < strokes; ++i) {
      const float a = glm::radians(fromDegrees + step * (float(i) + 0.5f));
      AddPart(world, "Stroke", o,
              {Vec3(radius * std::cos(a), centreY + radius * std::sin(a), 0.0f), glm::angleAxis(a + 1.5707963f, Vec3(0, 0, 1)),
               Vec3(length, thickness, 0.02f)},
              shared.ball, shared.ink);
    }
    return o;
  };
  face->smile = arc("Smile", 0.065f, 0.075f, 200.0f, 340.0f, 4, 0.034f);
  face->openMouth = AddPart(world, "Open Mouth", mouth, {Vec3(0.0f, -0.01f, 0.0f), QuatIdentity(), Vec3(0.1f, 0.12f, 0.04f)},
                            shared.ball, shared.ink);
  face->openMouth->SetActive(false);
  // Screwed up after a hit: a small frown.
  face->winceMouth = arc("Wince Mouth", -0.06f, 0.05f, 35.0f, 145.0f, 3, 0.03f);
  face->winceMouth->SetActive(false);

  // A trail from round its feet and sides, so what it leaves behind never drifts over the face,
  // from the effect's own generator so the run draws nothing from the game's: a cosmic
  // character's sparkles and a sea creature's bubbles rise, a sweet's sugar beads hop and fall.
  if (skin.group == "COSMIC" || skin.group == "OCEAN" || skin.group == "SWEETS") {
    const bool bubbles = skin.group == "OCEAN", sugar = skin.group == "SWEETS";
    SceneObject* trailObject = world.CreateObject(bubbles ? "Bubbles" : sugar ? "Sugar" : "Sparkles", root);
    trailObject->SetLocalPosition({0.0f, 0.15f * Tuning::CHARACTER_SIZE, 0.1f});
    trailObject->SetLocalRotation(EulerToQuat({-90.0f, 0.0f, 0.0f}));  // they rise
    auto* trail = trailObject->AddComponent<ParticleSystem>();
    trail->SetRandomSeed(uint64_t(Scatter(skin.name, 0x5EEDu) * 16777216.0f) + 1u);
    trail->main.looping = true;
    trail->main.playOnAwake = true;
    trail->main.simulationSpace = ParticleSpace::WORLD;
    trail->shape.type = ParticleShape::BOX;
    trail->shape.scale = Vec3(1.1f, 0.3f, 0.3f);
    if (bubbles) {
      // fewer, slower and larger as they go, pale as sea foam
      trail->main.startLifetime = ParticleRange(0.8f, 1.3f);
      trail->main.startSpeed = ParticleRange(0.25f, 0.55f);
      trail->main.startSize = ParticleRange(0.09f, 0.17f);
      trail->main.startColor = Color(0.85f, 0.97f, 1.0f, 0.75f);
      trail->main.startColorAlt = Mix(skin.color, Color::White(), 0.7f).WithAlpha(0.75f);
      trail->main.maxParticles = 20;
      trail->emission.rateOverTime = 10.0f;
      trail->overLifetime.endColor = Color(1.0f, 1.0f, 1.0f, 0.0f);
      trail->overLifetime.endSize = 1.5f;
    } else if (sugar) {
      // small beads in candy colours, as bright as sprinkles
      trail->main.startLifetime = ParticleRange(0.5f, 0.8f);
      trail->main.startSpeed = ParticleRange(0.6f, 1.1f);
      trail->main.startSize = ParticleRange(0.07f, 0.11f);
      trail->main.startColor = Color(1.0f, 0.5f, 0.72f, 1.0f);
      trail->main.startColorAlt = Color(0.4f, 0.78f, 1.0f, 1.0f);
      trail->main.gravityModifier = 0.35f;
      trail->main.maxParticles = 16;
      trail->emission.rateOverTime = 12.0f;
      trail->overLifetime.endColor = Color(1.0f, 1.0f, 1.0f, 0.0f);
      trail->overLifetime.endSize = 0.7f;
    } else {
      trail->main.startLifetime = ParticleRange(0.5f, 0.9f);
      trail->main.startSpeed = ParticleRange(0.05f, 0.25f);
      trail->main.startSize = ParticleRange(0.12f, 0.22f);
      trail->main.startColor = Color(1.0f, 0.97f, 0.75f, 0.95f);
      trail->main.startColorAlt = Mix(skin.color, Color::White(), 0.5f);
      trail->main.maxParticles = 24;
      trail->emission.rateOverTime = 18.0f;
      trail->overLifetime.endColor = Color(1.0f, 1.0f, 1.0f, 0.0f);
      trail->overLifetime.endSize = 0.2f;
    }
  }
  return root;
}

// ---- fruits ---------------------------------------------------------------------------------
// Each bait is modelled after its picture, about 0.8 across, standing on its pivot. Its main part
// is "Body", in the fruit's colour (the same as its picture's); the rest are seeds, stems and
// leaves in their own colours.

constexpr Color LEAF_GREEN{0.3f, 0.72f, 0.28f, 1.0f};
constexpr Color STEM_BROWN{0.42f, 0.3f, 0.16f, 1.0f};

struct FruitParts {
  World& world;
  const Bait& bait;
  MaterialPtr body, leaf, stem;

  FruitParts(World& w, const Bait& b) : world(w), bait(b) {
    body = Material::Create(b.name, "Character", Shading::CHARACTER);
    body->SetColor(Names::MAIN_COLOR, FruitColour(b.name));
    leaf = Material::Create(b.name + " leaf", "Standard");
    leaf->SetColor(Names::MAIN_COLOR, LEAF_GREEN);
    stem = Material::Create(b.name + " stem", "Standard");
    stem->SetColor(Names::MAIN_COLOR, STEM_BROWN);
  }
  SceneObject* Part(const char* name, SceneObject* parent, const Vec3& at, const MeshPtr& mesh,
                    const MaterialPtr& material, const Vec3& euler = Vec3(0.0f), const Vec3& scale = Vec3(1.0f)) {
    SceneObject* o = world.CreateObject(name, parent);
    o->SetLocalPosition(at);
    o->SetLocalEulerAngles(euler);
    o->SetLocalScale(scale);
    o->AddComponent<MeshRenderer>(mesh, material)->castShadows = material == body;
    return o;
  }
  // A leaf: a flattened, pointed drop lying along its local +z.
  MeshPtr LeafMesh() {
    return Mesh::Revolved([](float t) { return Vec2(0.5f * std::pow(std::sin(3.14159265f * t), 0.8f) * (1.0f - 0.4f * t), t - 0.5f); }, 10, 8);
  }
};

// Wider above, a soft point below, pale seeds over it and a green star of leaves on top.
void BuildStrawberry(FruitParts& f, SceneObject* root) {
  auto shape = [](float t) {
    float r = t < 0.72f ? 0.36f * std::pow(std::sin(1.5707963f * t / 0.72f), 0.85f)
                        : 0.36f * std::cos(1.5707963f * (t - 0.72f) / 0.28f) * 0.6f + 0.36f * 0.4f * (1.0f - (t - 0.72f) / 0.28f);
    return Vec2(t >= 1.0f ? 0.0f : r, -0.38f + 0.72f * t);
  };
  SceneObject* body = f.Part("Body", root, {0.0f, 0.42f, 0.0f}, Mesh::Revolved(shape, 24, 20), f.body);
  MaterialPtr seed = Material::Create(f.bait.name + " seeds", "Standard");
  seed->SetColor(Names::MAIN_COLOR, Color(1.0f, 0.9f, 0.55f));
  MeshPtr seedMesh = Mesh::Sphere(0.03f, 5, 3);
  // Seeds on a golden-angle spiral: evenly spread, the same on every bait; few and coarse, as
  // the bait is small on the screen.
  constexpr int SEEDS = 16;
  for (int i = 0; i < SEEDS; ++i) {
    float t = 0.12f + 0.72f * (float(i) + 0.5f) / float(SEEDS);
    float phi = float(i) * 2.39996323f;
    Vec2 at = shape(t);
    Vec3 p(std::cos(phi) * at.x * 0.98f, at.y, std::sin(phi) * at.x * 0.98f);
    f.Part("Seed", body, p, seedMesh, seed);
  }
  MeshPtr leafMesh = f.LeafMesh();
  for (int i = 0; i < 5; ++i) {
    const Vec3 turn(-15.0f, 72.0f * float(i), 0.0f);
    f.Part("Leaf", body, Vec3(0.0f, 0.33f, 0.0f) + EulerToQuat(turn) * Vec3(0.0f, 0.0f, 0.12f), leafMesh, f.leaf, turn,
           {0.22f, 0.05f, 0.3f});
  }
  f.Part("Stem", body, {0.0f, 0.4f, 0.0f}, Mesh::Cylinder(0.025f, 0.12f, 6), f.leaf);
}

// Two cherries on stems that meet above them, with a leaf at the joint.
void BuildCherries(FruitParts& f, SceneObject* root) {
  MeshPtr cherry = Mesh::Sphere(0.21f, 18, 12);
  SceneObject* body = f.Part("Body", root, {-0.17f, 0.22f, 0.0f}, cherry, f.body);
  f.Part("Cherry", body, {0.34f, -0.02f, 0.04f}, cherry, f.body);
  MeshPtr stem = Mesh::Cylinder(0.018f, 0.5f, 6);
  // Each stem from the top of its cherry to the joint at (0, 0.68) above the pair's middle.
  for (float side : {-1.0f, 1.0f}) {
    Vec3 from(0.17f * side + 0.17f, 0.2f, 0.0f), to(0.17f, 0.66f, 0.0f);
    Vec3 mid = 0.5f * (from + to);
    float lean = glm::degrees(std::atan2(to.x - from.x, to.y - from.y));
    f.Part("Stem", body, mid, stem, f.stem, {0.0f, 0.0f, -lean}, {1.0f, glm::distance(from, to) / 0.5f, 1.0f});
  }
  f.Part("Leaf", body, {0.32f, 0.7f, 0.0f}, f.LeafMesh(), f.leaf, {0.0f, 90.0f, -20.0f}, {0.14f, 0.04f, 0.3f});
}

// A lemon lying on its side, turned a little to the view: an oval with a nub at each end.
void BuildLemon(FruitParts& f, SceneObject* root) {
  auto shape = [](float t) {
    float r = 0.3f * std::pow(std::sin(3.14159265f * t), 0.7f);
    float tip = std::max(0.0f, 1.0f - std::abs(2.0f * t - 1.0f) * 1.0f);
    return Vec2(r, 0.46f * (2.0f * t - 1.0f) * (0.9f + 0.1f * tip));
  };
  SceneObject* body =
      f.Part("Body", root, {0.0f, 0.32f, 0.0f}, Mesh::Revolved(shape, 22, 18), f.body, {90.0f, 35.0f, 0.0f});
  MeshPtr nub = Mesh::Sphere(0.06f, 10, 6);
  for (float end : {-1.0f, 1.0f}) f.Part("Tip", body, {0.0f, 0.43f * end, 0.0f}, nub, f.body);
}

// A bunch: rows of grapes narrowing downwards, on a stem.
void BuildGrapes(FruitParts& f, SceneObject* root) {
  MeshPtr grape = Mesh::Sphere(0.12f, 12, 8);
  SceneObject* body = f.Part("Body", root, {0.0f, 0.66f, 0.0f}, grape, f.body);
  const int rows[] = {4, 3, 3, 2, 1};
  for (int row = 0; row < 5; ++row) {
    float ring = 0.05f * float(rows[row]);
    for (int k = 0; k < rows[row]; ++k) {
      if (row == 0 && k == 0) continue;  // the body itself
      float phi = 6.2831853f * float(k) / float(rows[row]) + 0.6f * float(row);
      f.Part("Grape", body, {ring * std::cos(phi), -0.13f * float(row), ring * std::sin(phi) * 0.8f}, grape, f.body);
    }
  }
  f.Part("Stem", body, {0.0f, 0.14f, 0.0f}, Mesh::Cylinder(0.02f, 0.14f, 6), f.stem);
  f.Part("Leaf", body, {0.1f, 0.17f, 0.0f}, f.LeafMesh(), f.leaf, {0.0f, 90.0f, -30.0f}, {0.16f, 0.04f, 0.26f});
}

// A round peach with a soft crease, a short stem and a leaf.
void BuildPeach(FruitParts& f, SceneObject* root) {
  SceneObject* body = f.Part("Body", root, {0.0f, 0.38f, 0.0f}, Mesh::Sphere(0.37f, 24, 16), f.body, Vec3(0.0f),
                             {1.0f, 0.95f, 0.92f});
  f.Part("Stem", body, {0.0f, 0.38f, 0.0f}, Mesh::Cylinder(0.025f, 0.1f, 6), f.stem);
  f.Part("Leaf", body, {0.1f, 0.38f, 0.0f}, f.LeafMesh(), f.leaf, {0.0f, 90.0f, -25.0f}, {0.16f, 0.04f, 0.32f});
}

// A blueberry: a round berry with a small dark crown on top.
void BuildBlueberry(FruitParts& f, SceneObject* root) {
  SceneObject* body = f.Part("Body", root, {0.0f, 0.34f, 0.0f}, Mesh::Sphere(0.33f, 22, 14), f.body, Vec3(0.0f),
                             {1.0f, 0.9f, 1.0f});
  MaterialPtr crown = Material::Create(f.bait.name + " crown", "Standard");
  crown->SetColor(Names::MAIN_COLOR, Color(0.16f, 0.18f, 0.42f));
  MeshPtr point = Mesh::Sphere(0.045f, 8, 6);
  for (int i = 0; i < 5; ++i) {
    float phi = 6.2831853f * float(i) / 5.0f;
    f.Part("Crown", body, {0.07f * std::cos(phi), 0.315f, 0.07f * std::sin(phi)}, point, crown);
  }
}

SceneObject* BuildBaitModel(World& world, const Bait& bait) {
  SceneObject* root = world.CreateObject(bait.prefab);
  FruitParts parts(world, bait);
  std::string name;
  for (char c : bait.name) name += char(std::tolower(static_cast<unsigned char>(c)));
  if (name == "strawberry")
    BuildStrawberry(parts, root);
  else if (name == "cherry")
    BuildCherries(parts, root);
  else if (name == "lemon")
    BuildLemon(parts, root);
  else if (name == "grape")
    BuildGrapes(parts, root);
  else if (name == "peach")
    BuildPeach(parts, root);
  else if (name == "blueberry")
    BuildBlueberry(parts, root);
  else  // a fruit without a model of its own: a round one in its colour with a stem
    parts.Part("Stem", parts.Part("Body", root, {0.0f, 0.4f, 0.0f}, Mesh::Sphere(0.4f), parts.body),
               {0.0f, 0.42f, 0.0f}, Mesh::Cylinder(0.06f, 0.16f, 8), parts.leaf);
  return root;
}

// ---- effects -------------------------------------------------------------------------------

ParticleSystem* Burst(World& world, const char* name, SceneObject* parent, const Vec3& at, const Color& colour,
                      int count, float speed, float size, float lifetime) {
  SceneObject* o = world.CreateObject(name, parent);
  o->SetLocalPosition(at);
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->main.looping = false;
  ps->main.playOnAwake = false;
  ps->main.duration = lifetime;
  ps->main.startLifetime = ParticleRange(0.6f * lifetime, lifetime);
  ps->main.startSpeed = ParticleRange(0.5f * speed, speed);
  ps->main.startSize = ParticleRange(0.6f * size, size);
  ps->main.startColor = colour;
  ps->main.gravityModifier = 0.4f;
  ps->main.simulationSpace = ParticleSpace::WORLD;
  ps->main.maxParticles = count * 2;
  ps->emission.rateOverTime = 0.0f;
  ps->emission.bursts = {ParticleBurst{0.0f, count, 1, 0.01f}};
  ps->shape.type = ParticleShape::SPHERE;
  ps->shape.radius = 0.3f;
  ps->overLifetime.endColor = colour.WithAlpha(0.0f);
  ps->overLifetime.endSize = 0.3f;
  return ps;
}

// ---- animations ----------------------------------------------------------------------------

std::shared_ptr<AnimatorController> MakePlayerAnimations() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Player";
  c->AddTrigger(Names::START_TRIGGER);
  c->AddState("Idle", 1.2f, true);
  c->AddState("Run", 0.4f, true);
  c->defaultState = "Idle";
  // Every run starts the run cycle afresh, whichever level left the character running.
  AnimatorTransition& run = c->AddAnyStateTransition("Run").When(Names::START_TRIGGER).Duration(0.1f);
  run.canTransitionToSelf = true;
  return c;
}

std::shared_ptr<AnimatorController> MakeBaitAnimations() {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Bait";
  c->AddBool(Names::GAME_START);
  c->AddTrigger(Names::FINISH_TRIGGER);
  c->AddState("Bait Idle", 1.0f, true);
  c->AddState(Names::BAIT_START_JUMP, 0.35f);
  c->AddState("Bait Run", 0.4f, true);
  c->AddState(Names::BAIT_FINISH, 1.0f);
  c->AddState(Names::TRANSITION, 1.0f, true);
  c->defaultState = "Bait Idle";
  // From wherever the last level left it, the raised flag makes it jump off; entering the jump
  // starts the run (BaitBehaviour), and the first running step lowers the flag again.
  c->AddAnyStateTransition(Names::BAIT_START_JUMP).When(Names::GAME_START, true);
  c->AddTransition(Names::BAIT_START_JUMP, "Bait Run").ExitTime(1.0f).Duration(0.1f);
  // At the end of the path: a last hop, then the model is hidden (leaving Names::BAIT_FINISH and
  // entering Names::TRANSITION both hide it).
  c->AddTransition("Bait Run", Names::BAIT_FINISH).When(Names::FINISH_TRIGGER).Duration(0.1f);
  c->AddTransition(Names::BAIT_START_JUMP, Names::BAIT_FINISH).When(Names::FINISH_TRIGGER);
  c->AddTransition(Names::BAIT_FINISH, Names::TRANSITION).ExitTime(1.0f);
  return c;
}

// ---- the character -------------------------------------------------------------------------

PlayerController* BuildPlayer(World& world, const AudioSettings& audio, LevelController* level, RunnerRefs& refs) {
  SceneObject* player = world.CreateObject(RunnerTemplates::PLAYER);
  player->SetLayer(Tuning::PLAYER_LAYER);
  player->SetLocalPosition(PlayerController::START_POSITION);
  player->SetLocalScale(CHARACTER_START_SCALE);

  auto* body = player->AddComponent<Rigidbody>();
  body->SetMass(Tuning::CHARACTER_MASS);
  body->SetDrag(Tuning::CHARACTER_DRAG);
  body->SetAngularDrag(Tuning::CHARACTER_ANGULAR_DRAG);
  body->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  auto* collider = player->AddComponent<BoxCollider>();
  collider->SetSize(Tuning::CHARACTER_COLLIDER_SIZE);
  collider->SetCenter(Tuning::CHARACTER_COLLIDER_CENTER);

  auto* pc = player->AddComponent<PlayerController>();
  pc->audioSettings = &audio;
  pc->levelController = level;
  pc->rb = body;
  auto* contactView = player->AddComponent<WallContactView>();
  contactView->player = pc;
  contactView->levelController = level;
  pc->minScaleX = pc->minScaleY = CHARACTER_MIN_SCALE;
  pc->maxScaleX = pc->maxScaleY = CHARACTER_MAX_SCALE;

  SceneObject* anim = world.CreateObject("PlayerAnim", player);
  pc->playerAnimator = anim->AddComponent<Animator>(RunnerTemplates::PlayerAnimations());
  refs.playerAnim = anim;

  // The guide from the character to the next wall: a translucent beam of the character's
  // cross-section (it is under the squeezed character) with a brighter plate where it meets the
  // wall. Stretched along z by the distance to the wall.
  SceneObject* projection = world.CreateObject("projection", player);
  SceneObject* beam = world.CreateObject(Names::PROJECTION_BODY, projection);
  beam->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, 0.5f});
  MaterialPtr beamMaterial = Material::Create(Names::PROJECTION_BODY, "Unlit", Shading::UNLIT);
  beamMaterial->SetRenderQueue(Material::RENDER_QUEUE_TRANSPARENT);
  beamMaterial->SetColor(Names::MAIN_COLOR, Color(1, 1, 1, 0.3f));
  beam->AddComponent<MeshRenderer>(Mesh::Box(Vec3(Tuning::CHARACTER_SIZE, Tuning::CHARACTER_SIZE, 1.0f)), beamMaterial)
      ->castShadows = false;
  SceneObject* back = world.CreateObject(Names::PROJECTION_BACK, projection);
  back->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, 1.0f});
  MaterialPtr backMaterial = Material::Create(Names::PROJECTION_BACK, "Unlit", Shading::UNLIT);
  backMaterial->SetRenderQueue(Material::RENDER_QUEUE_TRANSPARENT + 1);
  backMaterial->SetColor(Names::MAIN_COLOR, Color(1, 1, 1, 0.7f));
  back->AddComponent<MeshRenderer>(Mesh::Quad(Tuning::CHARACTER_SIZE, Tuning::CHARACTER_SIZE), backMaterial)
      ->castShadows = false;
  projection->SetActive(false);
  pc->projection = projection;

  // The turbo trail streams behind in world space at one particle a second per turbo level.
  SceneObject* trailObject = world.CreateObject("Turbo Trail", player);
  trailObject->SetLocalPosition({0.0f, 0.5f * Tuning::CHARACTER_SIZE, -0.5f});
  trailObject->SetLocalRotation(EulerToQuat({0.0f, 180.0f, 0.0f}));
  auto* trail = trailObject->AddComponent<ParticleSystem>();
  trail->main.looping = true;
  trail->main.playOnAwake = true;
  trail->main.startLifetime = ParticleRange(1.2f, 1.6f);
  trail->main.startSpeed = ParticleRange(0.3f, 0.8f);
  trail->main.startSize = ParticleRange(0.5f, 0.8f);
  trail->main.startColor = Color(1.0f, 0.95f, 0.6f, 0.8f);
  trail->main.simulationSpace = ParticleSpace::WORLD;
  trail->main.maxParticles = 64;
  trail->emission.rateOverTime = 0.0f;
  trail->shape.type = ParticleShape::BOX;
  trail->shape.scale = Vec3(CHARACTER_START_SCALE.x, CHARACTER_START_SCALE.y, 0.4f);
  trail->overLifetime.endColor = Color(1.0f, 0.8f, 0.3f, 0.0f);
  trail->overLifetime.endSize = 0.2f;
  pc->turboTrailParticleSystem = trail;

  const Vec3 middle(0.0f, 0.5f * Tuning::CHARACTER_SIZE, 0.0f);
  pc->rombParticleSystem = Burst(world, "Romb", player, middle + Vec3(0, 0, 0.6f), Color(0.7f, 0.9f, 1.0f), 12, 3.0f, 0.25f, 0.5f);
  pc->finishParticleSystem = Burst(world, "Finish Confetti", player, middle + Vec3(0, 1, 0), Color(1.0f, 0.85f, 0.3f), 60, 6.0f, 0.2f, 1.5f);
  pc->turboBurstParticleSystem = Burst(world, "Turbo Burst", player, middle, Color(1.0f, 0.5f, 0.1f), 30, 8.0f, 0.35f, 0.6f);
  pc->turboBurstParticleSystem1 = Burst(world, "Turbo Burst 1", player, middle, Color(1.0f, 0.8f, 0.2f), 20, 5.0f, 0.5f, 0.5f);
  pc->turboBurstParticleSystem2 = Burst(world, "Turbo Burst 2", player, middle, Color(1.0f, 1.0f, 1.0f), 16, 10.0f, 0.2f, 0.4f);
  pc->turboBurstParticleSystem3 = Burst(world, "Turbo Burst 3", player, middle, Color(1.0f, 0.3f, 0.3f), 12, 4.0f, 0.6f, 0.8f);
  return pc;
}

// ---- the bait ------------------------------------------------------------------------------

BaitController* BuildBait(World& world, const GameContent& content, LevelController* level, RunnerRefs& refs) {
  SceneObject* root = world.CreateObject(RunnerTemplates::BAIT);
  root->tag = Tags::BAIT;
  auto* trigger = root->AddComponent<BoxCollider>();
  trigger->SetTrigger(true);
  trigger->SetSize(Tuning::BAIT_TRIGGER_SIZE);
  trigger->SetCenter(Tuning::BAIT_TRIGGER_CENTER);
  auto* bait = root->AddComponent<BaitController>();
  bait->levelDatabase = &content.levelDatabase;
  bait->levelController = level;

  // Child 0 is the dodge holder; its child 0 is "BaitAnim", which holds the level's model.
  SceneObject* holder = world.CreateObject("Evasion", root);
  SceneObject* anim = world.CreateObject("BaitAnim", holder);
  bait->amimator = anim->AddComponent<Animator>(RunnerTemplates::BaitAnimations());
  anim->AddComponent<BaitBehaviour>();
  refs.baitAnim = anim;

  bait->confetti = Burst(world, "Confetti", root, {0, 1.2f, 0}, Color(1.0f, 0.4f, 0.7f), 50, 5.0f, 0.18f, 1.5f);
  bait->confetti->main.startColorAlt = Color(0.4f, 0.8f, 1.0f);
  SceneObject* trailsObject = world.CreateObject("Trails", root);
  trailsObject->SetLocalPosition({0.0f, 0.4f, -0.3f});
  auto* trails = trailsObject->AddComponent<ParticleSystem>();
  trails->main.looping = true;
  trails->main.playOnAwake = false;
  trails->main.startLifetime = ParticleRange(0.5f, 0.8f);
  trails->main.startSpeed = ParticleRange(0.2f, 0.5f);
  trails->main.startSize = ParticleRange(0.15f, 0.3f);
  trails->main.startColor = Color(1.0f, 0.9f, 0.4f, 0.9f);
  trails->main.simulationSpace = ParticleSpace::WORLD;
  trails->main.maxParticles = 80;
  trails->emission.rateOverTime = 40.0f;
  trails->shape.type = ParticleShape::SPHERE;
  trails->shape.radius = 0.3f;
  trails->overLifetime.endColor = Color(1.0f, 0.6f, 0.2f, 0.0f);
  bait->trails = trails;
  return bait;
}

}  // namespace

// ---- public --------------------------------------------------------------------------------

std::shared_ptr<const AnimatorController> RunnerTemplates::PlayerAnimations() {
  static const std::shared_ptr<const AnimatorController> controller = MakePlayerAnimations();
  return controller;
}

std::shared_ptr<const AnimatorController> RunnerTemplates::BaitAnimations() {
  static const std::shared_ptr<const AnimatorController> controller = MakeBaitAnimations();
  return controller;
}

void RunnerTemplates::RegisterTemplates(World& world, const GameContent& content) {
  for (const Skin& skin : content.levelDatabase.skins)
    if (!world.HasTemplate(skin.prefab))
      world.RegisterTemplate(skin.prefab, [skin, kit = std::shared_ptr<SkinKit>()](World& w) mutable {
        if (!kit) kit = MakeSkinKit(skin);  // on the first model, not at start-up
        return BuildSkinModel(w, skin, *kit);
      });
  for (const Bait& bait : content.levelDatabase.baits)
    if (!world.HasTemplate(bait.prefab))
      world.RegisterTemplate(bait.prefab, [bait](World& w) { return BuildBaitModel(w, bait); });
}

void RunnerTemplates::SetUpPhysicsLayers(World& world) {
  Physics* physics = Physics::Of(world);
  if (!physics) return;
  PhysicsLayers& layers = physics->layers();
  layers.SetLayerName(Tuning::PLAYER_LAYER, "Player");
  layers.SetLayerName(Tuning::DEBRIS_LAYER, "Debris");
  if (Tuning::DEBRIS_COLLIDES_WITH_NOTHING)
    for (int other = 0; other < PhysicsLayers::COUNT; ++other) layers.IgnoreLayerCollision(Tuning::DEBRIS_LAYER, other);
}

RunnerRefs RunnerTemplates::Build(World& world, const GameContent& content, const AudioSettings& audio,
                                  LevelController* level) {
  RunnerRefs refs;
  RegisterTemplates(world, content);
  SetUpPhysicsLayers(world);
  refs.player = BuildPlayer(world, audio, level, refs);
  refs.bait = BuildBait(world, content, level, refs);

  SceneObject* cameraObject = world.CreateObject(CAMERA);
  cameraObject->tag = Camera::MAIN_CAMERA_TAG;
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->fieldOfView = CameraController::START_FOV;
  camera->nearClipPlane = 0.3f;
  camera->farClipPlane = 400.0f;
  refs.camera = cameraObject->AddComponent<CameraController>();
  refs.camera->player = refs.player->object();
  refs.player->cameraController = refs.camera;
  return refs;
}

MouseDragHandler* RunnerTemplates::WireDragSurface(World& world, PlayerController* player) {
  SceneObject* surface = nullptr;
  for (SceneObject* root : world.roots()) {
    surface = root->name == DRAG_SURFACE ? root : root->FindDeep(DRAG_SURFACE);
    if (surface) break;
  }
  if (!surface) {
    // No screens built the surface: a full-screen one of our own under every other canvas.
    SceneObject* canvasObject = world.CreateObject(DRAG_CANVAS);
    canvasObject->AddComponent<Canvas>()->sortOrder = 3;
    surface = world.CreateObject(DRAG_SURFACE, canvasObject);
    auto* rect = surface->AddComponent<RectTransform>();
    rect->stretchWidth = rect->stretchHeight = true;
    rect->size = Vec2(0.0f);
    surface->AddComponent<Image>("", Color::Clear());
  }
  auto* handler = surface->GetComponent<MouseDragHandler>();
  if (!handler) handler = surface->AddComponent<MouseDragHandler>();
  handler->playerController = player;
  return handler;
}
