#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_inverse.hpp>

namespace {

constexpr float PI = 3.14159265358979f;

// The six faces of a box: outward normal n and face axes u, v chosen so that u x v = -n, which
// makes the quad (-u-v, -u+v, +u+v, +u-v) wind clockwise seen from outside.
struct BoxFace {
  Vec3 n, u, v;
};
constexpr BoxFace BOX_FACES[6] = {
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
};

// A grid of (us.size() x vs.size()) vertices over one face; place() turns the face coordinates
// (a along u, b along v) into a position and a normal.
void AddFaceGrid(Mesh& mesh, const std::vector<float>& us, const std::vector<float>& vs,
                 const std::function<void(float a, float b, Vec3& pos, Vec3& nrm)>& place) {
  uint32_t base = uint32_t(mesh.positions.size());
  float a0 = us.front(), a1 = us.back(), b0 = vs.front(), b1 = vs.back();
  for (float a : us)
    for (float b : vs) {
      Vec3 p, n;
      place(a, b, p, n);
      Vec2 uv((a - a0) / (a1 - a0), (b - b0) / (b1 - b0));
      mesh.AddVertex(p, n, uv);
    }
  uint32_t nv = uint32_t(vs.size());
  for (uint32_t i = 0; i + 1 < us.size(); ++i)
    for (uint32_t j = 0; j + 1 < nv; ++j) {
      uint32_t p00 = base + i * nv + j, p01 = p00 + 1, p10 = p00 + nv, p11 = p10 + 1;
      mesh.AddTriangle(p00, p01, p11);
      mesh.AddTriangle(p00, p11, p10);
    }
}

std::vector<float> EvenSteps(float from, float to, int steps) {
  std::vector<float> out;
  out.reserve(size_t(steps) + 1);
  for (int i = 0; i <= steps; ++i) out.push_back(from + (to - from) * float(i) / float(steps));
  return out;
}

// A flat polygon (convex, points in order either way round) with one face normal, turned so that
// it faces away from `inside`.
void AddFlatPolygon(Mesh& mesh, std::vector<Vec3> points, const Vec3& inside) {
  Vec3 centroid(0.0f);
  for (const Vec3& p : points) centroid += p;
  centroid /= float(points.size());
  Vec3 n(0.0f);  // Newell's method, robust for slightly uneven polygons
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3& a = points[i];
    const Vec3& b = points[(i + 1) % points.size()];
    n += glm::cross(a - centroid, b - centroid);
  }
  if (glm::dot(n, n) <= 0.0f) return;  // degenerate facet
  n = glm::normalize(n);
  // Our winding puts (b - a) x (c - a) outward; reverse the order when it points inward.
  if (glm::dot(n, centroid - inside) < 0.0f) {
    std::reverse(points.begin(), points.end());
    n = -n;
  }
  uint32_t base = uint32_t(mesh.positions.size());
  for (const Vec3& p : points) mesh.AddVertex(p, n, Vec2(p.x + 0.5f, p.z + 0.5f));
  for (uint32_t i = 1; i + 1 < points.size(); ++i) mesh.AddTriangle(base, base + i, base + i + 1);
}

// A flat round cap at height y, a fan facing +y (side 1) or -y (side -1).
void AddCap(Mesh& mesh, float radius, float y, float side, int segments) {
  Vec3 n(0.0f, side, 0.0f);
  uint32_t centre = mesh.AddVertex(Vec3(0.0f, y, 0.0f), n, Vec2(0.5f));
  uint32_t first = uint32_t(mesh.positions.size());
  for (int i = 0; i < segments; ++i) {
    float phi = 2.0f * PI * float(i) / float(segments);
    Vec3 rim(std::cos(phi), 0.0f, std::sin(phi));
    mesh.AddVertex(rim * radius + Vec3(0.0f, y, 0.0f), n, Vec2(0.5f + 0.5f * rim.x, 0.5f + 0.5f * rim.z));
  }
  for (int i = 0; i < segments; ++i) {
    uint32_t a = first + uint32_t(i), b = first + uint32_t((i + 1) % segments);
    // The rim runs from +x towards +z, so the top fan takes it backwards to face +y.
    if (side > 0)
      mesh.AddTriangle(centre, b, a);
    else
      mesh.AddTriangle(centre, a, b);
  }
}

}  // namespace

uint32_t Mesh::AddVertex(const Vec3& position, const Vec3& normal, const Vec2& uv) {
  positions.push_back(position);
  normals.push_back(normal);
  uvs.push_back(uv);
  return uint32_t(positions.size() - 1);
}

void Mesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
  indices.push_back(a);
  indices.push_back(b);
  indices.push_back(c);
}

void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    boundsMin_ = boundsMax_ = Vec3(0.0f);
    return;
  }
  boundsMin_ = boundsMax_ = positions.front();
  for (const Vec3& p : positions) {
    boundsMin_ = glm::min(boundsMin_, p);
    boundsMax_ = glm::max(boundsMax_, p);
  }
}

void Mesh::Apply() {
  RecalculateBounds();
  ++version_;
}

bool Mesh::IsValid() const {
  if (normals.size() != positions.size() || uvs.size() != positions.size()) return false;
  if (indices.size() % 3 != 0) return false;
  for (uint32_t i : indices)
    if (i >= positions.size()) return false;
  return true;
}

MeshPtr Mesh::Box(const Vec3& size) {
  auto mesh = std::make_shared<Mesh>("Box");
  Vec3 h = size * 0.5f;
  std::vector<float> side = {-1.0f, 1.0f};
  for (const BoxFace& f : BOX_FACES)
    AddFaceGrid(*mesh, side, side, [&](float a, float b, Vec3& p, Vec3& n) {
      p = (f.n + f.u * a + f.v * b) * h;
      n = f.n;
    });
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::RoundedBox(const Vec3& size, float radius, int segments) {
  Vec3 h = size * 0.5f;
  float r = std::min(radius, std::min(h.x, std::min(h.y, h.z)));
  if (!(r > 0.0f)) {
    MeshPtr box = Box(size);
    box->name = "RoundedBox";
    return box;
  }
  segments = std::max(segments, 1);
  auto mesh = std::make_shared<Mesh>("RoundedBox");
  Vec3 inner = h - Vec3(r);
  // Face coordinates along one axis of half-extent `half`: each face carries the outer 45 degrees
  // of every rounded edge, spaced evenly in angle; the flat middle needs no inner vertices.
  auto axisSteps = [&](float half) {
    float in = half - r;
    std::vector<float> out;
    for (int i = 0; i <= segments; ++i)
      out.push_back(-in - r * std::tan(PI / 4.0f * (1.0f - float(i) / float(segments))));
    for (int i = (in > 0.0f ? 0 : 1); i <= segments; ++i)
      out.push_back(in + r * std::tan(PI / 4.0f * float(i) / float(segments)));
    return out;
  };
  for (const BoxFace& f : BOX_FACES) {
    float halfU = glm::dot(glm::abs(f.u), h), halfV = glm::dot(glm::abs(f.v), h);
    float halfN = glm::dot(glm::abs(f.n), h);
    AddFaceGrid(*mesh, axisSteps(halfU), axisSteps(halfV), [&](float a, float b, Vec3& p, Vec3& n) {
      Vec3 onBox = f.n * halfN + f.u * a + f.v * b;
      Vec3 core = glm::clamp(onBox, -inner, inner);
      n = glm::normalize(onBox - core);
      p = core + n * r;
    });
  }
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Sphere(float radius, int slices, int stacks) {
  slices = std::max(slices, 3);
  stacks = std::max(stacks, 2);
  auto mesh = std::make_shared<Mesh>("Sphere");
  // a runs round the equator, b from the south pole to the north pole.
  AddFaceGrid(*mesh, EvenSteps(0.0f, 1.0f, slices), EvenSteps(0.0f, 1.0f, stacks),
              [&](float a, float b, Vec3& p, Vec3& n) {
                float phi = 2.0f * PI * a, theta = PI * (1.0f - b);
                n = Vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
                p = n * radius;
              });
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Revolved(const std::function<Vec2(float)>& profile, int slices, int stacks) {
  slices = std::max(slices, 3);
  stacks = std::max(stacks, 2);
  auto mesh = std::make_shared<Mesh>("Revolved");
  const float h = 0.5f / float(stacks);
  // a runs round the axis, b up the profile; the same winding as the sphere's.
  AddFaceGrid(*mesh, EvenSteps(0.0f, 1.0f, slices), EvenSteps(0.0f, 1.0f, stacks),
              [&](float a, float b, Vec3& p, Vec3& n) {
                float phi = 2.0f * PI * a;
                Vec3 around(std::cos(phi), 0.0f, std::sin(phi));
                Vec2 here = profile(b);
                // The profile's slope gives the normal: out of the surface, in the plane of the axis.
                Vec2 slope = profile(std::min(b + h, 1.0f)) - profile(std::max(b - h, 0.0f));
                Vec2 out = glm::length(slope) > 1e-6f ? glm::normalize(Vec2(slope.y, -slope.x)) : Vec2(0.0f, b < 0.5f ? -1.0f : 1.0f);
                if (here.x <= 1e-5f) out = Vec2(0.0f, b < 0.5f ? -1.0f : 1.0f);  // a closed end: the pole
                p = around * here.x + Vec3(0.0f, here.y, 0.0f);
                n = glm::normalize(around * out.x + Vec3(0.0f, out.y, 0.0f));
              });
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Cylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  auto mesh = std::make_shared<Mesh>("Cylinder");
  float hy = height * 0.5f;
  AddFaceGrid(*mesh, EvenSteps(0.0f, 1.0f, segments), {-hy, hy}, [&](float a, float b, Vec3& p, Vec3& n) {
    float phi = 2.0f * PI * a;
    n = Vec3(std::cos(phi), 0.0f, std::sin(phi));
    p = n * radius + Vec3(0.0f, b, 0.0f);
  });
  for (float side : {1.0f, -1.0f}) AddCap(*mesh, radius, side * hy, side, segments);
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Disc(float radius, int segments) {
  auto mesh = std::make_shared<Mesh>("Disc");
  AddCap(*mesh, radius, 0.0f, 1.0f, std::max(segments, 3));
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Plane(float width, float depth, int subdivisions) {
  subdivisions = std::max(subdivisions, 1);
  auto mesh = std::make_shared<Mesh>("Plane");
  AddFaceGrid(*mesh, EvenSteps(-0.5f * width, 0.5f * width, subdivisions),
              EvenSteps(-0.5f * depth, 0.5f * depth, subdivisions), [](float a, float b, Vec3& p, Vec3& n) {
                p = Vec3(a, 0.0f, b);
                n = Vec3(0.0f, 1.0f, 0.0f);
              });
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Quad(float width, float height) {
  auto mesh = std::make_shared<Mesh>("Quad");
  AddFaceGrid(*mesh, {-0.5f * width, 0.5f * width}, {-0.5f * height, 0.5f * height},
              [](float a, float b, Vec3& p, Vec3& n) {
                p = Vec3(a, b, 0.0f);
                n = Vec3(0.0f, 0.0f, -1.0f);
              });
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Gem(float radius, float crownHeight, float pavilionDepth, float tableFraction, int sides) {
  sides = std::max(sides, 3);
  tableFraction = std::clamp(tableFraction, 0.0f, 0.95f);
  auto mesh = std::make_shared<Mesh>("Gem");
  float tableRadius = radius * tableFraction;
  Vec3 top(0.0f, crownHeight, 0.0f), bottom(0.0f, -pavilionDepth, 0.0f);
  // A point between the girdle and the tips that lies inside every facet's half-space.
  Vec3 inside(0.0f, (crownHeight - pavilionDepth) * 0.25f, 0.0f);
  auto ring = [&](float r, float y, int i) {
    float phi = 2.0f * PI * float(i) / float(sides);
    return Vec3(r * std::cos(phi), y, r * std::sin(phi));
  };
  if (tableRadius > 0.0f) {
    std::vector<Vec3> table;
    for (int i = 0; i < sides; ++i) table.push_back(ring(tableRadius, crownHeight, i));
    AddFlatPolygon(*mesh, table, inside);
  }
  for (int i = 0; i < sides; ++i) {
    Vec3 g0 = ring(radius, 0.0f, i), g1 = ring(radius, 0.0f, i + 1);
    if (tableRadius > 0.0f)
      AddFlatPolygon(*mesh, {ring(tableRadius, crownHeight, i), ring(tableRadius, crownHeight, i + 1), g1, g0},
                     inside);
    else
      AddFlatPolygon(*mesh, {top, g1, g0}, inside);
    AddFlatPolygon(*mesh, {g0, g1, bottom}, inside);
  }
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Torus(float radius, float tube, float arcDegrees, int segments, int tubeSegments) {
  segments = std::max(segments, 3);
  tubeSegments = std::max(tubeSegments, 3);
  auto mesh = std::make_shared<Mesh>("Torus");
  const float arc = glm::radians(std::clamp(arcDegrees, 1.0f, 360.0f));
  // a runs along the ring, b round the tube: the tube's outward normal comes out of their order.
  AddFaceGrid(*mesh, EvenSteps(0.0f, 1.0f, segments), EvenSteps(0.0f, 1.0f, tubeSegments),
              [&](float a, float b, Vec3& p, Vec3& n) {
                float u = arc * a, v = 2.0f * PI * b;
                Vec3 out(std::cos(u), 0.0f, std::sin(u));
                n = out * std::cos(v) + Vec3(0.0f, std::sin(v), 0.0f);
                p = out * radius + n * tube;
              });
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Star(float outer, float inner, float thickness, int points) {
  points = std::max(points, 3);
  auto mesh = std::make_shared<Mesh>("Star");
  const float hz = 0.5f * thickness;
  // Tip i points up (+y) for i = 0; the inner corners lie between the tips.
  auto corner = [&](int k, float z) {
    float phi = 0.5f * PI + PI * float(k) / float(points);
    float r = k % 2 == 0 ? outer : inner;
    return Vec3(r * std::cos(phi), r * std::sin(phi), z);
  };
  for (int i = 0; i < points; ++i) {
    const int k = 2 * i;
    for (float z : {-hz, hz})  // the front and back faces as kites from the middle
      AddFlatPolygon(*mesh, {Vec3(0.0f, 0.0f, z), corner(k - 1, z), corner(k, z), corner(k + 1, z)}, Vec3(0.0f, 0.0f, -z));
    for (int e : {k - 1, k})  // the rims of the tip's two edges
      AddFlatPolygon(*mesh, {corner(e, -hz), corner(e + 1, -hz), corner(e + 1, hz), corner(e, hz)}, Vec3(0.0f));
  }
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Parametric(const std::function<Vec3(float u, float v)>& at, int uSegments, int vSegments) {
  uSegments = std::max(uSegments, 3);
  vSegments = std::max(vSegments, 1);
  auto mesh = std::make_shared<Mesh>("Parametric");
  constexpr float H = 1e-3f;
  auto round = [](float u) { return u - std::floor(u); };
  // u = 1 is evaluated as u = 0, so the seam's two rows of vertices lie exactly together.
  auto point = [&](float u, float v) { return at(round(u), std::clamp(v, 0.0f, 1.0f)); };
  AddFaceGrid(*mesh, EvenSteps(0.0f, 1.0f, uSegments), EvenSteps(0.0f, 1.0f, vSegments),
              [&](float a, float b, Vec3& p, Vec3& n) {
                p = point(a, b);
                // At an end that closes to a point the slope round it vanishes: the normal is taken
                // a little way in from it.
                n = Vec3(0.0f, 1.0f, 0.0f);
                for (float inset : {0.0f, 4.0f * H, 16.0f * H, 64.0f * H}) {
                  const float v = std::clamp(b, inset, 1.0f - inset);
                  const Vec3 du = point(a + H, v) - point(a - H, v);
                  const Vec3 dv = point(a, std::min(v + H, 1.0f)) - point(a, std::max(v - H, 0.0f));
                  const Vec3 c = glm::cross(dv, du);  // the grid's winding: (b - a) x (c - a) along it
                  if (glm::dot(c, c) > 1e-18f) {
                    n = glm::normalize(c);
                    break;
                  }
                }
              });
  // Inside out when the enclosed volume comes out negative: every triangle and normal turned.
  float volume = 0.0f;
  for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
    const Vec3& a = mesh->positions[mesh->indices[t]];
    volume += glm::dot(a, glm::cross(mesh->positions[mesh->indices[t + 1]] - a, mesh->positions[mesh->indices[t + 2]] - a));
  }
  if (volume < 0.0f) {
    for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3) std::swap(mesh->indices[t + 1], mesh->indices[t + 2]);
    for (Vec3& n : mesh->normals) n = -n;
  }
  mesh->Apply();
  return mesh;
}

MeshPtr Mesh::Merge(const std::vector<Placed>& parts, std::string name) {
  auto mesh = std::make_shared<Mesh>(std::move(name));
  for (const Placed& part : parts) {
    if (!part.mesh) continue;
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(part.transform));
    const bool mirrored = glm::determinant(glm::mat3(part.transform)) < 0.0f;
    const uint32_t base = uint32_t(mesh->positions.size());
    for (size_t i = 0; i < part.mesh->positions.size(); ++i)
      mesh->AddVertex(Vec3(part.transform * Vec4(part.mesh->positions[i], 1.0f)),
                      glm::normalize(normalMatrix * part.mesh->normals[i]), part.mesh->uvs[i]);
    const auto& idx = part.mesh->indices;
    for (size_t t = 0; t + 2 < idx.size(); t += 3)
      if (mirrored)
        mesh->AddTriangle(base + idx[t], base + idx[t + 2], base + idx[t + 1]);
      else
        mesh->AddTriangle(base + idx[t], base + idx[t + 1], base + idx[t + 2]);
  }
  mesh->Apply();
  return mesh;
}
