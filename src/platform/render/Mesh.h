#pragma once
// Triangle geometry shared by every renderer that draws it: positions, normals, texture
// coordinates and indices, plus the procedural shapes the level templates are built from.
//
// Triangles wind clockwise seen from their front (outside) in our left-handed world, so for each
// triangle (a, b, c) the cross product (b - a) x (c - a) points out of the surface. A GL renderer
// therefore culls with glFrontFace(GL_CW).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

class Mesh;
using MeshPtr = std::shared_ptr<Mesh>;

class Mesh {
 public:
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;   // one per position
  std::vector<Vec2> uvs;       // one per position
  std::vector<uint32_t> indices;  // three per triangle

  Mesh() = default;
  explicit Mesh(std::string meshName) : name(std::move(meshName)) {}

  size_t vertexCount() const { return positions.size(); }
  size_t triangleCount() const { return indices.size() / 3; }

  // Axis-aligned bounds of the positions, in the mesh's own space (zero when empty).
  const Vec3& boundsMin() const { return boundsMin_; }
  const Vec3& boundsMax() const { return boundsMax_; }
  void RecalculateBounds();

  // Bumped by Apply after the arrays were edited, so a renderer knows to upload again.
  uint64_t version() const { return version_; }
  // Recomputes the bounds and bumps the version; call after editing the arrays.
  void Apply();

  // Normals, uvs and indices agree with positions and every index is in range.
  bool IsValid() const;

  // Adds a vertex and returns its index.
  uint32_t AddVertex(const Vec3& position, const Vec3& normal, const Vec2& uv);
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c);

  // ---- procedural shapes, all centred on the origin -----------------------------------------
  // A box of the given size with flat faces (24 vertices).
  static MeshPtr Box(const Vec3& size = Vec3(1.0f));
  // A box whose edges and corners are rounded with the given radius (clamped to half the
  // smallest side); segments per rounded edge quarter. A soft body for the character.
  static MeshPtr RoundedBox(const Vec3& size = Vec3(1.0f), float radius = 0.2f, int segments = 4);
  static MeshPtr Sphere(float radius = 0.5f, int slices = 24, int stacks = 16);
  // A body of revolution about the y axis: profile(t) gives the radius and the height for t from
  // 0 (the bottom) to 1 (the top); a radius of 0 at an end closes it. Smooth normals.
  static MeshPtr Revolved(const std::function<Vec2(float)>& profile, int slices = 24, int stacks = 16);
  // Upright along y with flat caps.
  static MeshPtr Cylinder(float radius = 0.5f, float height = 1.0f, int segments = 24);
  // Round and flat in the xz plane, facing +y: a cylinder's top alone.
  static MeshPtr Disc(float radius = 0.5f, int segments = 24);
  // Lying in the xz plane, facing +y.
  static MeshPtr Plane(float width = 1.0f, float depth = 1.0f, int subdivisions = 1);
  // Standing in the xy plane, facing -z (towards a camera that looks along +z).
  static MeshPtr Quad(float width = 1.0f, float height = 1.0f);
  // A cut gem with flat facets: a flat table on top (tableFraction of the radius; 0 gives a
  // point), a crown down to the girdle at y = 0, and a pavilion down to a point. With four sides
  // and no table it is an octahedron.
  static MeshPtr Gem(float radius = 0.5f, float crownHeight = 0.25f, float pavilionDepth = 0.5f,
                     float tableFraction = 0.5f, int sides = 8);
  // A ring round the y axis (radius to the tube's middle, tube radius), or the part of it from
  // angle 0 to arcDegrees (measured from +x towards +z); a part's ends are left open.
  static MeshPtr Torus(float radius = 0.4f, float tube = 0.1f, float arcDegrees = 360.0f, int segments = 24,
                       int tubeSegments = 8);
  // A flat star of `points` points in the xy plane, as thick as given along z, flat faces front
  // and back.
  static MeshPtr Star(float outer = 0.5f, float inner = 0.22f, float thickness = 0.1f, int points = 5);
  // A closed surface of any shape: at(u, v) for u in [0, 1] round it (u = 1 meets u = 0) and v in
  // [0, 1] from one end to the other, where it shrinks to a point (a tentacle, a puffed star) or
  // meets its start (a ring). Smooth normals from the surface's slopes, turned out of it whichever
  // way the parameters run.
  static MeshPtr Parametric(const std::function<Vec3(float u, float v)>& at, int uSegments = 24, int vSegments = 16);
  // One mesh of several, each moved by its matrix (a mirroring matrix keeps the faces outward):
  // parts that share a material are drawn in one call.
  struct Placed {
    const Mesh* mesh = nullptr;
    Mat4 transform{1.0f};
  };
  static MeshPtr Merge(const std::vector<Placed>& parts, std::string name = "Merged");

 private:
  Vec3 boundsMin_{0.0f};
  Vec3 boundsMax_{0.0f};
  uint64_t version_ = 0;
};
