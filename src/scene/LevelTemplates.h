#pragma once
// The object templates of the track, built in code to the level builder's placement rules (see
// scene/Tuning.h for every dimension):
//
//   blocks    pivot where the builder puts it, track surface at local y = 0, a platformSurface top
//             over a platformBody slab with a solid floor, a "Game Over" volume below its stretch;
//             rails are two bars (railBody under railSurface) with studs (railPart, "Rail Part"
//             triggers) under a child "Rails_ALT"; the trampoline carries a "Tramplin" trigger
//   walls     "<name>_OBSTACLE": children 0 "Surface" (front faces, obstacleSurface) and 1 "Body"
//             (the rest, obstacleBody), no collider, so a fading echo touches nothing;
//             "<name>_OBSTACLE_DETAILED": an "Obstacle" trigger behind the wall and one child cube
//             per solid cell, column by column, each "Obstacle Part" with a trigger box and a frozen
//             body without gravity on layer 0; the cubes are made when the wall is first active,
//             so a pooled wall that never comes next costs one object, not hundreds
//   gem       "Gem" trigger with its renderer on the root, child 0 the pick-up effect, child 1 the
//             halo hidden after a pick-up
//
// All wall cubes share one cube mesh and the two obstacle materials, all gems one mesh and material,
// and blocks of a type share their meshes, so the renderer draws them instanced.
#include <string>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

class World;
class ProjectDatabase;
struct Obstacle;

// The seven shared materials the colour themes paint.
struct TrackMaterials {
  MaterialPtr obstacleBody, obstacleSurface, railBody, railSurface, railPart, platformBody, platformSurface;
  // The world's trim: the lip along the track's edges and the plate under it (none: no trim).
  MaterialPtr trimEdge, trimUnderside;
};

class LevelTemplates {
 public:
  static constexpr const char* RAIL_PARTS = "Rails_ALT";
  static constexpr const char* FALL_VOLUME = "Fall Volume";

  // Registers a template under every block and gem name of the project database and the plain and
  // detailed template name of every wall kind. A name already registered is left as it is.
  static void Register(World& world, const ProjectDatabase& project, const std::vector<Obstacle>& obstacles,
                       const TrackMaterials& materials);

  // A plain wall's meshes in its own space: the front faces of the solid cells, and their backs and
  // the sides that face an open cell or the wall's edge.
  static MeshPtr WallSurfaceMesh(const Obstacle& obstacle);
  static MeshPtr WallBodyMesh(const Obstacle& obstacle);
};
