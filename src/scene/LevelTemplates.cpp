#include "scene/LevelTemplates.h"

#include <cmath>
#include <memory>

#include "level/ContactTags.h"
#include "level/Obstacle.h"
#include "level/ProjectDatabase.h"
#include "level/SharedNames.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "scene/Tuning.h"

using namespace Tuning;

namespace {

constexpr float PI = 3.14159265358979f;

// ---- mesh building -----------------------------------------------------------------------------

// A quad with one normal per corner, wound so that it faces along `facing`.
void AddQuad(Mesh& m, const Vec3 (&p)[4], const Vec3 (&n)[4], const Vec3& facing) {
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // Indices are offset by the vertices already there, so one mesh can collect many quads.
  uint32_t base = uint32_t(m.positions.size());
  for (int i = 0; i < 4; ++i) m.AddVertex(p[i], n[i], uv[i]);
  // The cross product tells which side the listed order faces; if it is the wrong one, both
  // triangles swap their last two corners. Callers may thus list corners in either direction, but
  // must go round the edge, because both triangles share the diagonal from corner 0 to corner 2.
  bool outward = glm::dot(glm::cross(p[1] - p[0], p[2] - p[0]), facing) > 0.0f;
  if (outward) {
    m.AddTriangle(base, base + 1, base + 2);
    m.AddTriangle(base, base + 2, base + 3);
  } else {
    m.AddTriangle(base, base + 2, base + 1);
    m.AddTriangle(base, base + 3, base + 2);
  }
}

void AddFlatQuad(Mesh& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& normal) {
  AddQuad(m, {a, b, c, d}, {normal, normal, normal, normal}, normal);
}

// The face of an axis-aligned box on the side `normal` (a unit axis), centre c, half extents h.
void AddBoxFace(Mesh& m, const Vec3& c, const Vec3& h, const Vec3& normal) {
  // u and v span the face. u has to be perpendicular to the normal, so the x faces take z and the
  // others take x. For the front, normal (0, 0, -1), u is +x and v comes out as -y; the sign does
  // not matter, as AddQuad sorts out the winding.
  Vec3 u = std::abs(normal.x) > 0.5f ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
  Vec3 v = glm::cross(normal, u);
  // h multiplies axis by axis, so the normal picks out the one half extent that moves the centre
  // onto the face.
  Vec3 f = c + normal * h;
  Vec3 du = u * h, dv = v * h;
  AddFlatQuad(m, f - du - dv, f - du + dv, f + du + dv, f + du - dv, normal);
}

// One wall cube: its front (facing the runner, -z) and everything else.
MeshPtr CellFrontMesh() {
  auto m = std::make_shared<Mesh>("WallCellFront");
  AddBoxFace(*m, Vec3(0.0f), Vec3(0.5f * CELL_SIZE, 0.5f * CELL_SIZE, 0.5f * WALL_THICKNESS), {0, 0, -1});
  m->Apply();
  return m;
}

// The five faces other than the front, kept apart so that they can take the body material while
// the front takes the surface material. The side faces run the full thickness, so this mesh's
// bounds are those of the whole cube.
MeshPtr CellBodyMesh() {
  auto m = std::make_shared<Mesh>("WallCellBody");
  Vec3 h(0.5f * CELL_SIZE, 0.5f * CELL_SIZE, 0.5f * WALL_THICKNESS);
  for (Vec3 n : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1)}) AddBoxFace(*m, Vec3(0.0f), h, n);
  m->Apply();
  return m;
}

// The centre of cell (column i, row j counted from the top) in the wall's own space.
Vec3 CellCentre(int i, int j) {
  // The wall's space has x = 0 in the middle and y = 0 at the foot. Row 0 is the top one, so y
  // falls as j grows: cell (0, 0) is centred half a cell in from the left edge and half a cell
  // below WALL_HEIGHT.
  return {CELL_SIZE * float(i) - 0.5f * WALL_WIDTH + 0.5f * CELL_SIZE,
          WALL_HEIGHT - CELL_SIZE * float(j) - 0.5f * CELL_SIZE, 0.0f};
}

// A slab of the track's width along a quarter circle: top, bottom, inner and outer sides, between
// the heights top and bottom. side is +1 for a right turn, -1 for a left one.
MeshPtr ArcSlabMesh(const char* name, float side, float top, float bottom) {
  auto m = std::make_shared<Mesh>(name);
  // The circle's centre lies to the side the track turns to, so the middle of the track passes
  // through the origin at phi = 0, heading +z. With a radius of 5, a right turn ends at phi = 90
  // degrees on (5, 0, 5), heading +x. The ends get no faces.
  Vec3 centre(TURN_RADIUS * side, 0.0f, 0.0f);
  float rIn = TURN_RADIUS - 0.5f * TRACK_WIDTH, rOut = TURN_RADIUS + 0.5f * TRACK_WIDTH;
  auto at = [&](float r, float phi, float y) {
    return centre + Vec3(-side * r * std::cos(phi), y, r * std::sin(phi));
  };
  auto outwards = [&](float phi) { return Vec3(-side * std::cos(phi), 0.0f, std::sin(phi)); };
  for (int s = 0; s < TURN_MESH_SEGMENTS; ++s) {
    float a = 0.5f * PI * float(s) / float(TURN_MESH_SEGMENTS);
    float b = 0.5f * PI * float(s + 1) / float(TURN_MESH_SEGMENTS);
    AddFlatQuad(*m, at(rIn, a, top), at(rOut, a, top), at(rOut, b, top), at(rIn, b, top), {0, 1, 0});
    AddFlatQuad(*m, at(rIn, a, bottom), at(rOut, a, bottom), at(rOut, b, bottom), at(rIn, b, bottom), {0, -1, 0});
    // Each edge of a side quad takes the radial normal at its own angle, and the next segment
    // reuses that normal, so the shading runs smoothly round the bend. The direction halfway
    // between the two serves only to decide the winding.
    Vec3 na = outwards(a), nb = outwards(b);
    AddQuad(*m, {at(rOut, a, bottom), at(rOut, a, top), at(rOut, b, top), at(rOut, b, bottom)}, {na, na, nb, nb},
            outwards(0.5f * (a + b)));
    AddQuad(*m, {at(rIn, a, bottom), at(rIn, a, top), at(rIn, b, top), at(rIn, b, bottom)}, {-na, -na, -nb, -nb},
            -outwards(0.5f * (a + b)));
  }
  m->Apply();
  return m;
}

// ---- what every template shares -----------------------------------------------------------------

struct Kit {
  TrackMaterials track;
  MaterialPtr gem, gemHalo, tramplinPad, finishLine;
  MeshPtr startSurface, startBody, straightSurface, straightBody, finishSurface, finishBody;
  MeshPtr tramplinSurface, tramplinBody, finishLineMesh, pad;
  MeshPtr turnSurface[2], turnBody[2];  // right, left
  MeshPtr railBody, railSurface, slopedRailBody, slopedRailSurface, railPart;
  MeshPtr cellFront, cellBody, gemMesh, halo;
  MeshPtr trimPiece;  // a unit box, scaled to each stretch of trim so that all of it is one draw
};

// Length along the slope, not along the ground: a rise of 1 over 10 gives about 10.05. The rise is
// squared, so climbing and falling rails can share the same meshes.
float SlopedRailLength() { return std::sqrt(SLOPED_RAILS_LENGTH * SLOPED_RAILS_LENGTH + SLOPED_RAILS_RISE * SLOPED_RAILS_RISE); }

MaterialPtr FixedMaterial(const char* name, const char* shader, Shading shading, const Color& color,
                          int queue = Material::RENDER_QUEUE_OPAQUE) {
  MaterialPtr m = Material::Create(name, shader, shading);
  m->SetColor(Names::MAIN_COLOR, color);
  m->SetRenderQueue(queue);
  return m;
}

std::shared_ptr<Kit> MakeKit(const TrackMaterials& materials) {
  auto k = std::make_shared<Kit>();
  k->track = materials;
  k->gem = FixedMaterial("gem", "Gem", Shading::GEM, Color(0.35f, 0.85f, 1.0f));
  k->gemHalo = FixedMaterial("gemHalo", "Unlit", Shading::UNLIT, Color(0.6f, 0.95f, 1.0f, 0.35f), Material::RENDER_QUEUE_TRANSPARENT);
  k->tramplinPad = FixedMaterial("tramplinPad", "Track", Shading::LIT, Color(1.0f, 0.45f, 0.25f));
  k->finishLine = FixedMaterial("finishLine", "Track", Shading::LIT, Color::White());
  float t = SURFACE_THICKNESS, body = SLAB_THICKNESS - SURFACE_THICKNESS;
  auto slab = [&](float length, MeshPtr& surface, MeshPtr& bodyMesh) {
    surface = Mesh::Box({TRACK_WIDTH, t, length});
    bodyMesh = Mesh::Box({TRACK_WIDTH, body, length});
  };
  slab(START_BACK + START_LENGTH, k->startSurface, k->startBody);
  slab(STRAIGHT_LENGTH, k->straightSurface, k->straightBody);
  slab(FINISH_BEFORE + FINISH_AFTER, k->finishSurface, k->finishBody);
  slab(TRAMPLIN_LENGTH, k->tramplinSurface, k->tramplinBody);
  k->finishLineMesh = Mesh::Box({TRACK_WIDTH, 0.02f, FINISH_LINE_DEPTH});
  k->pad = Mesh::Cylinder(TRAMPLIN_PAD_RADIUS, TRAMPLIN_PAD_HEIGHT, 32);
  for (int s = 0; s < 2; ++s) {
    float side = s == 0 ? 1.0f : -1.0f;
    k->turnSurface[s] = ArcSlabMesh("TurnSurface", side, 0.0f, -t);
    k->turnBody[s] = ArcSlabMesh("TurnBody", side, -t, -SLAB_THICKNESS);
  }
  float barBody = RAIL_BAR_HEIGHT - RAIL_SURFACE_THICKNESS;
  k->railBody = Mesh::Box({RAIL_BAR_WIDTH, barBody, RAILS_LENGTH});
  k->railSurface = Mesh::Box({RAIL_BAR_WIDTH, RAIL_SURFACE_THICKNESS, RAILS_LENGTH});
  k->slopedRailBody = Mesh::Box({RAIL_BAR_WIDTH, barBody, SlopedRailLength()});
  k->slopedRailSurface = Mesh::Box({RAIL_BAR_WIDTH, RAIL_SURFACE_THICKNESS, SlopedRailLength()});
  k->railPart = Mesh::RoundedBox(RAIL_PART_SIZE, 0.04f, 1);
  k->cellFront = CellFrontMesh();
  k->cellBody = CellBodyMesh();
  k->gemMesh = Mesh::Gem(GEM_RADIUS, 0.06f, 0.16f, 0.5f, 8);
  k->halo = Mesh::Disc(GEM_HALO_RADIUS, 16);
  k->trimPiece = Mesh::Box(Vec3(1.0f));
  return k;
}

// ---- building blocks ----------------------------------------------------------------------------

SceneObject* Child(World& w, SceneObject* parent, const char* name, const Vec3& at) {
  SceneObject* o = w.CreateObject(name, parent);
  o->SetLocalPosition(at);
  return o;
}

MeshRenderer* Draw(SceneObject* o, const MeshPtr& mesh, const MaterialPtr& material) {
  return o->AddComponent<MeshRenderer>(mesh, material);
}

BoxCollider* Box(SceneObject* o, const Vec3& centre, const Vec3& size, bool trigger) {
  auto* c = o->AddComponent<BoxCollider>();
  c->SetCenter(centre);
  c->SetSize(size);
  c->SetTrigger(trigger);
  return c;
}

// A straight platform from local z `from` to `to`: surface over body, one solid floor.
// The world's trim, drawn only: a lip just outside each edge of the track and a plate under it.
constexpr float TRIM_WIDTH = 0.14f, TRIM_HEIGHT = 0.16f, TRIM_RISE = 0.03f, UNDERSIDE_DEPTH = 0.08f;

void AddTrimPiece(World& w, const Kit& k, SceneObject* root, const MaterialPtr& material, const Vec3& at,
                  const Vec3& size, float yaw) {
  if (!material) return;
  SceneObject* piece = Child(w, root, "Trim", at);
  piece->SetLocalEulerAngles({0.0f, yaw, 0.0f});
  piece->SetLocalScale(size);
  Draw(piece, k.trimPiece, material)->castShadows = false;
}

void AddStraightTrim(World& w, const Kit& k, SceneObject* root, float from, float to) {
  float mid = 0.5f * (from + to), length = to - from;
  for (float side : {-1.0f, 1.0f})
    AddTrimPiece(w, k, root, k.track.trimEdge,
                 {side * (0.5f * TRACK_WIDTH + 0.5f * TRIM_WIDTH), TRIM_RISE - 0.5f * TRIM_HEIGHT, mid},
                 {TRIM_WIDTH, TRIM_HEIGHT, length}, 0.0f);
  AddTrimPiece(w, k, root, k.track.trimUnderside, {0.0f, -SLAB_THICKNESS - 0.5f * UNDERSIDE_DEPTH, mid},
               {TRACK_WIDTH - 0.3f, UNDERSIDE_DEPTH, length - 0.3f}, 0.0f);
}

void AddSlab(World& w, const Kit& k, SceneObject* root, const MeshPtr& surface, const MeshPtr& body, float from, float to) {
  AddStraightTrim(w, k, root, from, to);
  float mid = 0.5f * (from + to);
  float t = SURFACE_THICKNESS, rest = SLAB_THICKNESS - SURFACE_THICKNESS;
  Draw(Child(w, root, "Surface", {0.0f, -0.5f * t, mid}), surface, k.track.platformSurface);
  Draw(Child(w, root, "Body", {0.0f, -t - 0.5f * rest, mid}), body, k.track.platformBody);
  Box(Child(w, root, "Floor", {0.0f, 0.0f, mid}), {0.0f, -0.5f * SLAB_THICKNESS, 0.0f},
      {TRACK_WIDTH, SLAB_THICKNESS, to - from}, false);
}

// The "Game Over" volume under the block's own stretch, x and z in the block's space.
void AddFallVolume(World& w, SceneObject* root, float xFrom, float xTo, float zFrom, float zTo) {
  // The object sits at the block's origin and the collider's centre carries the offset. The
  // volume's top is at FALL_VOLUME_TOP and its thickness extends downwards, so making it thicker
  // does not bring it nearer to the track.
  SceneObject* v = Child(w, root, LevelTemplates::FALL_VOLUME, Vec3(0.0f));
  v->tag = Tags::GAME_OVER;
  Box(v, {0.5f * (xFrom + xTo), FALL_VOLUME_TOP - 0.5f * FALL_VOLUME_THICKNESS, 0.5f * (zFrom + zTo)},
      {xTo - xFrom, FALL_VOLUME_THICKNESS, zTo - zFrom}, true);
}

void AddFallVolume(World& w, SceneObject* root, float zFrom, float zTo) {
  AddFallVolume(w, root, -0.5f * FALL_VOLUME_WIDTH, 0.5f * FALL_VOLUME_WIDTH, zFrom, zTo);
}

// Under rails, a second "Game Over" volume just below the bars' top, so a runner that drops between
// the bars meets it at once instead of running into the side of the next platform. `top` is the
// middle of the bars' top, `pitch` their slope.
void AddRailGapVolume(World& w, SceneObject* root, const Vec3& top, float pitch, float length) {
  // The offset is rotated by the slope before it is applied, so the gap between the bars' top and
  // the volume is RAIL_FALL_VOLUME_DROP measured square to the bars, on level and sloped rails
  // alike.
  Quat q = EulerToQuat({pitch, 0.0f, 0.0f});
  SceneObject* v = Child(w, root, LevelTemplates::FALL_VOLUME,
                         top - q * Vec3(0.0f, RAIL_FALL_VOLUME_DROP + 0.5f * RAIL_FALL_VOLUME_THICKNESS, 0.0f));
  v->SetLocalRotation(q);
  v->tag = Tags::GAME_OVER;
  Box(v, Vec3(0.0f), {FALL_VOLUME_WIDTH, RAIL_FALL_VOLUME_THICKNESS, length}, true);
}

// Pivots differ between blocks. This one reaches back from its origin by START_BACK, the straight
// block is centred on its origin, the finish block has its line there, and the level rails and the
// tramplin begin there. The fall volume repeats the slab's range, so both change together.
SceneObject* BuildStart(World& w, const Kit& k, const std::string& name) {
  SceneObject* root = w.CreateObject(name);
  AddSlab(w, k, root, k.startSurface, k.startBody, -START_BACK, START_LENGTH);
  AddFallVolume(w, root, -START_BACK, START_LENGTH);
  return root;
}

SceneObject* BuildStraight(World& w, const Kit& k, const std::string& name) {
  SceneObject* root = w.CreateObject(name);
  AddSlab(w, k, root, k.straightSurface, k.straightBody, -0.5f * STRAIGHT_LENGTH, 0.5f * STRAIGHT_LENGTH);
  AddFallVolume(w, root, -0.5f * STRAIGHT_LENGTH, 0.5f * STRAIGHT_LENGTH);
  return root;
}

SceneObject* BuildFinish(World& w, const Kit& k, const std::string& name) {
  SceneObject* root = w.CreateObject(name);
  AddSlab(w, k, root, k.finishSurface, k.finishBody, -FINISH_BEFORE, FINISH_AFTER);
  // 0.02 high and centred at 0.01, the strip rests on the track with its top just above it, so the
  // two faces do not coincide.
  Draw(Child(w, root, "Finish Line", {0.0f, 0.01f, 0.0f}), k.finishLineMesh, k.finishLine);
  AddFallVolume(w, root, -FINISH_BEFORE, FINISH_AFTER);
  return root;
}

// A quarter turn from (0, 0, 0) heading +z to (5 side, 0, 5) heading sideways.
SceneObject* BuildTurn(World& w, const Kit& k, const std::string& name, float side) {
  SceneObject* root = w.CreateObject(name);
  // Index 0 is the right turn and 1 the left, the order in which MakeKit fills the arrays.
  int s = side > 0 ? 0 : 1;
  Draw(Child(w, root, "Surface", Vec3(0.0f)), k.turnSurface[s], k.track.platformSurface);
  Draw(Child(w, root, "Body", Vec3(0.0f)), k.turnBody[s], k.track.platformBody);
  // Floor pieces along the arc, each turned to the tangent in its middle and long enough to cover
  // its piece at the outer edge.
  float step = 0.5f * PI / float(TURN_COLLIDER_SEGMENTS);
  // At the outer edge, half a piece must reach r * tan(step / 2) to meet its neighbour. Using the
  // outer radius closes the gaps there; nearer the centre the pieces overlap, which does no harm
  // as their tops are level.
  float length = 2.0f * (TURN_RADIUS + 0.5f * TRACK_WIDTH) * std::tan(0.5f * step);
  for (int i = 0; i < TURN_COLLIDER_SEGMENTS; ++i) {
    float phi = step * (float(i) + 0.5f);
    // The same arc as in ArcSlabMesh, taken at the middle of the track. Halfway round a right turn
    // of radius 5, phi is 45 degrees and the point is about (1.46, 0, 3.54), with a yaw of 45. A
    // left turn mirrors x and the yaw.
    Vec3 at(TURN_RADIUS * side - side * TURN_RADIUS * std::cos(phi), 0.0f, TURN_RADIUS * std::sin(phi));
    SceneObject* piece = Child(w, root, "Floor", at);
    piece->SetLocalEulerAngles({0.0f, side * phi / PI * 180.0f, 0.0f});
    Box(piece, {0.0f, -0.5f * SLAB_THICKNESS, 0.0f}, {TRACK_WIDTH, SLAB_THICKNESS, length}, false);
  }
  // Up to the next block's stretch, which starts at x = 5 side and runs sideways.
  float half = 0.5f * FALL_VOLUME_WIDTH;
  // A left turn mirrors the x range, and the bounds swap places as well so that xFrom stays below
  // xTo; the box's size is their difference and would otherwise be negative.
  AddFallVolume(w, root, side > 0 ? -half : -TURN_RADIUS, side > 0 ? TURN_RADIUS : half, 0.0f, TURN_RADIUS + half);
  return root;
}

// One bar of a rail block: a solid box whose top is the track surface, drawn as railBody under a
// railSurface strip. `top` is the middle of its top face, `pitch` its slope (Euler x, degrees).
void AddBar(World& w, const Kit& k, SceneObject* root, const char* name, const Vec3& top, float pitch, float length,
            const MeshPtr& bodyMesh, const MeshPtr& surfaceMesh) {
  Quat q = EulerToQuat({pitch, 0.0f, 0.0f});
  // The box is centred on its object, so the object goes half a bar height below `top`, measured
  // along the bar's own tilted up axis. Lowering it straight down would shift a sloped bar off its
  // line.
  SceneObject* bar = Child(w, root, name, top - q * Vec3(0.0f, 0.5f * RAIL_BAR_HEIGHT, 0.0f));
  bar->SetLocalRotation(q);
  Box(bar, Vec3(0.0f), {RAIL_BAR_WIDTH, RAIL_BAR_HEIGHT, length}, false);
  float barBody = RAIL_BAR_HEIGHT - RAIL_SURFACE_THICKNESS;
  // Both strips are children of the tilted bar, so their offsets need no slope. Body and surface
  // together fill RAIL_BAR_HEIGHT exactly.
  Draw(Child(w, bar, "Body", {0.0f, -0.5f * RAIL_BAR_HEIGHT + 0.5f * barBody, 0.0f}), bodyMesh, k.track.railBody);
  Draw(Child(w, bar, "Surface", {0.0f, 0.5f * RAIL_BAR_HEIGHT - 0.5f * RAIL_SURFACE_THICKNESS, 0.0f}), surfaceMesh,
       k.track.railSurface);
}

// The studs along both bars, under the "_ALT" holder whose space starts at the rails' beginning,
// z along the bars, y = 0 on their top.
void AddRailParts(World& w, const Kit& k, SceneObject* root, const Vec3& start, float pitch, float length) {
  SceneObject* holder = Child(w, root, LevelTemplates::RAIL_PARTS, start);
  holder->SetLocalEulerAngles({pitch, 0.0f, 0.0f});
  // The small addition keeps a quotient such as 19.99999 from being cut to 19 by rounding. A
  // remainder shorter than one spacing gets no stud.
  int count = int(length / RAIL_PART_SPACING + 1e-4f);
  for (float x : {-RAIL_BAR_X, RAIL_BAR_X})
    for (int i = 0; i < count; ++i) {
      // Each stud sits in the middle of its own spacing: half a spacing from the start, then one
      // and a half, and so on. The holder carries the slope, so z here is distance along the bar.
      SceneObject* part = Child(w, holder, "Rail Part", {x, RAIL_PART_LIFT, RAIL_PART_SPACING * (float(i) + 0.5f)});
      part->tag = Tags::RAIL_PART;
      Draw(part, k.railPart, k.track.railPart);
      // The trigger is lowered by as much as the stud is raised, which centres it on the bar's top
      // whatever the lift is.
      Box(part, {0.0f, -RAIL_PART_LIFT, 0.0f}, RAIL_PART_TRIGGER, true);
    }
}

SceneObject* BuildRails(World& w, const Kit& k, const std::string& name) {
  SceneObject* root = w.CreateObject(name);
  float mid = 0.5f * RAILS_LENGTH;
  AddBar(w, k, root, "Rail Left", {-RAIL_BAR_X, 0.0f, mid}, 0.0f, RAILS_LENGTH, k.railBody, k.railSurface);
  AddBar(w, k, root, "Rail Right", {RAIL_BAR_X, 0.0f, mid}, 0.0f, RAILS_LENGTH, k.railBody, k.railSurface);
  AddRailParts(w, k, root, Vec3(0.0f), 0.0f, RAILS_LENGTH);
  AddFallVolume(w, root, 0.0f, RAILS_LENGTH);
  AddRailGapVolume(w, root, {0.0f, 0.0f, mid}, 0.0f, RAILS_LENGTH);
  return root;
}

// Rails 10 long around their pivot, climbing (rise +1) or falling (rise -1) from y = 0.
SceneObject* BuildSlopedRails(World& w, const Kit& k, const std::string& name, float rise) {
  SceneObject* root = w.CreateObject(name);
  float half = 0.5f * SLOPED_RAILS_LENGTH;
  // Pitch +x looks down, so a climb is a negative pitch.
  float pitch = -std::atan2(rise, SLOPED_RAILS_LENGTH) / PI * 180.0f;
  // Bars and studs take the length along the slope. With a rise of 1 over 10 the pitch is about
  // -5.7 degrees and the bars are about 10.05 long, which makes their tops start at y = 0 and end
  // at y = 1.
  float length = SlopedRailLength();
  AddBar(w, k, root, "Rail Left", {-RAIL_BAR_X, 0.5f * rise, 0.0f}, pitch, length, k.slopedRailBody, k.slopedRailSurface);
  AddBar(w, k, root, "Rail Right", {RAIL_BAR_X, 0.5f * rise, 0.0f}, pitch, length, k.slopedRailBody, k.slopedRailSurface);
  // The bars are placed by their middle, at half the rise, but the studs are counted from the low
  // or high end where the runner enters, at y = 0.
  AddRailParts(w, k, root, {0.0f, 0.0f, -half}, pitch, length);
  AddFallVolume(w, root, -half, half);
  AddRailGapVolume(w, root, {0.0f, 0.5f * rise, 0.0f}, pitch, length);
  return root;
}

// The pad is only drawn and has no collider, so the runner is carried by the flat floor beneath
// it. Contact is reported by the separate tagged trigger, whose box stands on the track surface.
SceneObject* BuildTramplin(World& w, const Kit& k, const std::string& name) {
  SceneObject* root = w.CreateObject(name);
  AddSlab(w, k, root, k.tramplinSurface, k.tramplinBody, 0.0f, TRAMPLIN_LENGTH);
  float mid = 0.5f * TRAMPLIN_LENGTH;
  Draw(Child(w, root, "Pad", {0.0f, 0.5f * TRAMPLIN_PAD_HEIGHT, mid}), k.pad, k.tramplinPad);
  SceneObject* trigger = Child(w, root, "Tramplin", {0.0f, 0.0f, mid});
  trigger->tag = Tags::TRAMPLIN;
  Box(trigger, {0.0f, 0.5f * TRAMPLIN_TRIGGER.y, 0.0f}, TRAMPLIN_TRIGGER, true);
  AddFallVolume(w, root, 0.0f, TRAMPLIN_LENGTH);
  return root;
}

// Tag, trigger and gem mesh are all on the root, while the halo and the pickup burst are children
// of it.
SceneObject* BuildGem(World& w, const Kit& k, const std::string& name) {
  SceneObject* root = w.CreateObject(name);
  root->tag = Tags::GEM;
  Draw(root, k.gemMesh, k.gem);
  Box(root, Vec3(0.0f), Vec3(GEM_TRIGGER), true);
  SceneObject* burst = Child(w, root, "Pickup", Vec3(0.0f));
  auto* ps = burst->AddComponent<ParticleSystem>();
  ps->main.duration = 0.5f;
  ps->main.looping = false;
  // The burst neither starts with the gem nor repeats, so it stays idle until something plays it.
  ps->main.playOnAwake = false;
  ps->main.startLifetime = {0.3f, 0.5f};
  ps->main.startSpeed = {1.5f, 3.0f};
  ps->main.startSize = {0.05f, 0.1f};
  ps->main.startColor = k.gem->GetColor(Names::MAIN_COLOR);
  ps->main.maxParticles = 16;
  // With no steady rate, the burst below is the only source of particles.
  ps->emission.rateOverTime = 0.0f;
  ps->emission.bursts = {ParticleBurst{0.0f, 12, 1, 0.01f}};
  ps->shape.type = ParticleShape::SPHERE;
  ps->shape.radius = 0.1f;
  ps->overLifetime.endColor = Color(1, 1, 1, 0);
  ps->overLifetime.endSize = 0.3f;
  Draw(Child(w, root, "Halo", {0.0f, -GEM_HALO_DROP, 0.0f}), k.halo, k.gemHalo);
  return root;
}

// Drawing only: no tag, no trigger and no bodies. The merged meshes are already in the wall's
// space, so both children sit at its origin.
SceneObject* BuildPlainWall(World& w, const Kit& k, const std::string& name, const MeshPtr& surface, const MeshPtr& body) {
  SceneObject* root = w.CreateObject(name);
  Draw(Child(w, root, "Surface", Vec3(0.0f)), surface, k.track.obstacleSurface);
  Draw(Child(w, root, "Body", Vec3(0.0f)), body, k.track.obstacleBody);
  return root;
}

// The cubes of a wall of cubes. A pool holds such a wall for every wall of the longest level, and
// most of them never come next in a run, so each wall gets its cubes the first time it is taken
// into play (its first Awake) and keeps them from then on. Each cube is put together asleep and
// then woken, in grid order, just as the cubes of a wall made whole wake when it is taken: they
// join the physics and the draw in the same order and stand where they are drawn from the start.
class WallCubes final : public Component {
 public:
  WallCubes(std::shared_ptr<const Kit> kit, std::shared_ptr<const Obstacle> grid)
      : kit_(std::move(kit)), grid_(std::move(grid)) {}
  uint8_t FrameCallbacks() const override { return 0; }

  void Awake() override {
    if (!kit_ || !grid_) return;
    SceneObject* root = object();
    World& w = world();
    const Kit& k = *kit_;
    Vec3 cellTrigger(CELL_SIZE - 2.0f * CELL_COLLIDER_INSET, CELL_SIZE - 2.0f * CELL_COLLIDER_INSET, WALL_THICKNESS);
    for (int i = 0; i < Obstacle::SIZE; ++i)
      for (int j = 0; j < Obstacle::SIZE; ++j) {
        if (!grid_->IsSolid(i, j)) continue;
        SceneObject* cube = w.CreateObject("Cell", root);
        cube->SetActive(false);
        cube->SetLocalPosition(CellCentre(i, j));
        cube->tag = Tags::OBSTACLE_PART;
        cube->SetLayer(WALL_LAYER);
        Draw(cube, k.cellBody, k.track.obstacleBody)->fadeGroup = root;
        Draw(cube, k.cellFront, k.track.obstacleSurface)->fadeGroup = root;
        Box(cube, Vec3(0.0f), cellTrigger, true);
        auto* rb = cube->AddComponent<Rigidbody>();
        rb->SetMass(CELL_MASS);
        rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
        rb->SetUseGravity(false);
        cube->SetActive(true);
      }
    kit_.reset();
    grid_.reset();
  }

 private:
  std::shared_ptr<const Kit> kit_;
  std::shared_ptr<const Obstacle> grid_;
};

SceneObject* BuildDetailedWall(World& w, const std::shared_ptr<Kit>& k, const std::string& name,
                               const std::shared_ptr<const Obstacle>& o) {
  SceneObject* root = w.CreateObject(name);
  root->tag = Tags::OBSTACLE;
  Box(root, {0.0f, 0.5f * WALL_HEIGHT, PASS_TRIGGER_Z}, {WALL_WIDTH, WALL_HEIGHT, PASS_TRIGGER_DEPTH}, true);
  root->AddComponent<WallCubes>(k, o);
  return root;
}

// An empty name is skipped and the first registration of a name wins. Two obstacles with the same
// prefab name would both get the first one's shape.
void RegisterOnce(World& world, const std::string& name, World::TemplateFactory factory) {
  if (!name.empty() && !world.HasTemplate(name)) world.RegisterTemplate(name, std::move(factory));
}

}  // namespace

namespace {

// The faces on the side `normal` of the wall's cells for which `shows(i, j)` holds, as few
// rectangles as the cells' layout allows: runs along a row (growing across i) where alongRows,
// and those runs stacked down the rows (across j) where alongColumns. A face that lies in one
// plane draws the same pixels whether in one piece or in many.
template <typename Shows>
void AddMergedCellFaces(Mesh& m, const Vec3& normal, bool alongRows, bool alongColumns, Shows shows) {
  constexpr int N = Obstacle::SIZE;
  bool done[N][N] = {};
  const Vec3 h(0.5f * CELL_SIZE, 0.5f * CELL_SIZE, 0.5f * WALL_THICKNESS);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      if (done[i][j] || !shows(i, j)) continue;
      int i1 = i;
      while (alongRows && i1 + 1 < N && !done[i1 + 1][j] && shows(i1 + 1, j)) ++i1;
      auto rowFits = [&](int row) {
        for (int k = i; k <= i1; ++k)
          if (done[k][row] || !shows(k, row)) return false;
        return true;
      };
      int j1 = j;
      while (alongColumns && j1 + 1 < N && rowFits(j1 + 1)) ++j1;
      for (int a = i; a <= i1; ++a)
        for (int b = j; b <= j1; ++b) done[a][b] = true;
      const Vec3 first = CellCentre(i, j), last = CellCentre(i1, j1);
      AddBoxFace(m, 0.5f * (first + last), h + 0.5f * glm::abs(last - first), normal);
    }
}

}  // namespace

MeshPtr LevelTemplates::WallSurfaceMesh(const Obstacle& o) {
  auto m = std::make_shared<Mesh>("WallSurface " + o.name);
  AddMergedCellFaces(*m, {0, 0, -1}, true, true, [&](int i, int j) { return o.IsSolid(i, j); });
  m->Apply();
  return m;
}

MeshPtr LevelTemplates::WallBodyMesh(const Obstacle& o) {
  auto m = std::make_shared<Mesh>("WallBody " + o.name);
  auto solid = [&](int i, int j) { return o.IsSolid(i, j); };
  AddMergedCellFaces(*m, {0, 0, 1}, true, true, solid);
  // A side shows where the neighbour that way is open; x sides run down a column, y sides along
  // a row.
  AddMergedCellFaces(*m, {-1, 0, 0}, false, true, [&](int i, int j) { return solid(i, j) && !solid(i - 1, j); });
  AddMergedCellFaces(*m, {1, 0, 0}, false, true, [&](int i, int j) { return solid(i, j) && !solid(i + 1, j); });
  AddMergedCellFaces(*m, {0, 1, 0}, true, false, [&](int i, int j) { return solid(i, j) && !solid(i, j - 1); });
  // The bottom row stands on the track; its underside never shows.
  AddMergedCellFaces(*m, {0, -1, 0}, true, false,
                     [&](int i, int j) { return j + 1 < Obstacle::SIZE && solid(i, j) && !solid(i, j + 1); });
  m->Apply();
  return m;
}

void LevelTemplates::Register(World& world, const ProjectDatabase& p, const std::vector<Obstacle>& obstacles,
                              const TrackMaterials& materials) {
  std::shared_ptr<Kit> kit = MakeKit(materials);
  auto reg = [&](const std::string& name, SceneObject* (*build)(World&, const Kit&, const std::string&)) {
    RegisterOnce(world, name, [kit, name, build](World& w) { return build(w, *kit, name); });
  };
  reg(p.start, BuildStart);
  reg(p.straitLine, BuildStraight);
  reg(p.finish, BuildFinish);
  reg(p.rails, BuildRails);
  reg(p.tramplin, BuildTramplin);
  reg(p.gem, BuildGem);
  RegisterOnce(world, p.turnRight, [kit, name = p.turnRight](World& w) { return BuildTurn(w, *kit, name, 1.0f); });
  RegisterOnce(world, p.turnLeft, [kit, name = p.turnLeft](World& w) { return BuildTurn(w, *kit, name, -1.0f); });
  RegisterOnce(world, p.ascendingRails, [kit, name = p.ascendingRails](World& w) {
    return BuildSlopedRails(w, *kit, name, SLOPED_RAILS_RISE);
  });
  RegisterOnce(world, p.descendingRails, [kit, name = p.descendingRails](World& w) {
    return BuildSlopedRails(w, *kit, name, -SLOPED_RAILS_RISE);
  });
  for (const Obstacle& o : obstacles) {
    MeshPtr surface = WallSurfaceMesh(o), body = WallBodyMesh(o);
    RegisterOnce(world, o.prefab, [kit, name = o.prefab, surface, body](World& w) {
      return BuildPlainWall(w, *kit, name, surface, body);
    });
    auto grid = std::make_shared<const Obstacle>(o);
    RegisterOnce(world, o.detailedPrefab, [kit, name = o.detailedPrefab, grid](World& w) {
      return BuildDetailedWall(w, kit, name, grid);
    });
  }
}
