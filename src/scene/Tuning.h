#pragma once
// Every dimension of the track, the walls, the gems and the character in one place, each with the
// reason for its value. Block lengths follow the path the runners steer along (level/PathGraph):
// a block's pivot sits where the level builder puts it, and its track surface is its local y = 0.
#include "level/SharedNumbers.h"
#include "platform/core/Math.h"

namespace Tuning {

// ---- the character (the runners own its body; the walls and rails are designed around it) -----
// A unit box at scale 1, its bottom on the track surface.
inline constexpr float CHARACTER_SIZE = 1.0f;
// Its squeeze limits, start scale and fastest step are shared with the runners (level/SharedNumbers).

// ---- the track ----------------------------------------------------------------------------------
// As wide as a wall, so a wall closes the track from edge to edge.
inline constexpr float TRACK_WIDTH = 3.0f;
// The coloured top layer of a platform (platformSurface) over its body (platformBody).
inline constexpr float SURFACE_THICKNESS = 0.1f;
// Full depth of a platform below its surface; thick enough to read as solid from the camera.
inline constexpr float SLAB_THICKNESS = 1.0f;
// The start platform reaches this far behind its pivot, so the camera sees ground behind the
// runner, who starts 2 units past the pivot.
inline constexpr float START_BACK = 10.0f;
// From the start platform's pivot to its path point.
inline constexpr float START_LENGTH = 20.0f;
// A straight block, pivot in its middle.
inline constexpr float STRAIGHT_LENGTH = 20.0f;
// The finish platform begins this far before its pivot, which is its path point...
inline constexpr float FINISH_BEFORE = 15.0f;
// ...and runs on past it, where the runner stops and the camera keeps looking.
inline constexpr float FINISH_AFTER = 10.0f;
// Depth of the finish line painted across the platform at the path point.
inline constexpr float FINISH_LINE_DEPTH = 0.6f;
// A quarter turn's centre line: the path's end point lies 5 ahead and 5 to the side.
inline constexpr float TURN_RADIUS = 5.0f;
// Pieces of the drawn arc; enough that the edge reads as a curve.
inline constexpr int TURN_MESH_SEGMENTS = 16;
// Boxes that carry the runner through a turn; each overlaps its neighbours at the outer edge.
inline constexpr int TURN_COLLIDER_SEGMENTS = 8;
// Rails and the trampoline are 5 long, pivot where they begin.
inline constexpr float RAILS_LENGTH = 5.0f;
inline constexpr float TRAMPLIN_LENGTH = 5.0f;
// Ascending and descending rails are 10 long, pivot in their middle, and climb or fall 1 unit.
inline constexpr float SLOPED_RAILS_LENGTH = 10.0f;
inline constexpr float SLOPED_RAILS_RISE = 1.0f;

// ---- rails ----------------------------------------------------------------------------------------
// The gap between the bars' inner edges is shared with the runners (level/SharedNumbers): a
// character narrower than RAIL_GAP falls through, the start scale (1.15) among them.
// A bar's width and full height; its top is the track surface.
inline constexpr float RAIL_BAR_WIDTH = 0.3f;
inline constexpr float RAIL_BAR_HEIGHT = 0.3f;
// The top strip of a bar drawn in railSurface over its railBody.
inline constexpr float RAIL_SURFACE_THICKNESS = 0.05f;
// Centre of a bar across the track.
inline constexpr float RAIL_BAR_X = 0.5f * RAIL_GAP + 0.5f * RAIL_BAR_WIDTH;
// The studs along each bar that pop when touched, one every RAIL_PART_SPACING.
inline constexpr float RAIL_PART_SPACING = 0.5f;
inline constexpr Vec3 RAIL_PART_SIZE{0.22f, 0.1f, 0.36f};
// A stud stands a little proud of the bar, so it shows, and its trigger reaches 0.1 above the
// surface, so a character riding the bars always touches it.
inline constexpr float RAIL_PART_LIFT = 0.03f;
inline constexpr Vec3 RAIL_PART_TRIGGER{0.3f, 0.2f, 0.45f};

// ---- trampoline ---------------------------------------------------------------------------------
// The pad in the middle of the block and the "Tramplin" trigger over it, tall enough that the
// runner's box always passes through it.
inline constexpr float TRAMPLIN_PAD_RADIUS = 1.2f;
inline constexpr float TRAMPLIN_PAD_HEIGHT = 0.1f;
inline constexpr Vec3 TRAMPLIN_TRIGGER{3.0f, 0.5f, 3.0f};

// ---- walls --------------------------------------------------------------------------------------
inline constexpr int WALL_CELLS = 15;
// A cell is 0.2 square: the wall spans x -1.5..1.5 and y 0..3 in its own space.
inline constexpr float CELL_SIZE = 0.2f;
inline constexpr float WALL_WIDTH = WALL_CELLS * CELL_SIZE;
inline constexpr float WALL_HEIGHT = WALL_CELLS * CELL_SIZE;
// Front to back; a cube of the detailed wall is a cell deep, like the plain wall.
inline constexpr float WALL_THICKNESS = CELL_SIZE;
// A cube's trigger is this much smaller on each side across the wall, so neighbouring cubes and the
// track never overlap it and an opening lets through a character exactly as wide as it.
inline constexpr float CELL_COLLIDER_INSET = 0.01f;
// The wall's "Obstacle" trigger stands behind the cubes, further than one step of the fastest run,
// so a character that touches cubes has its hit handled before it could count as a pass.
inline constexpr float PASS_TRIGGER_Z = 0.6f;
inline constexpr float PASS_TRIGGER_DEPTH = 0.2f;
static_assert(PASS_TRIGGER_Z - 0.5f * PASS_TRIGGER_DEPTH - 0.5f * WALL_THICKNESS > FASTEST_STEP,
              "the pass trigger must lie more than one step behind the cubes");
// A cube's mass; a smash throws it with forces of 200 to 400.
inline constexpr float CELL_MASS = 1.0f;

// ---- physics layers -----------------------------------------------------------------------------
// Intact wall cubes are on the default layer; smashed debris moves to its own layer, whose
// collisions the runners decide.
inline constexpr int WALL_LAYER = 0;
inline constexpr int DEBRIS_LAYER = 9;

// ---- gems ---------------------------------------------------------------------------------------
// Gems sit 0.375 apart across and 0.5 apart in height; this size keeps neighbours apart.
inline constexpr float GEM_RADIUS = 0.15f;
inline constexpr float GEM_TRIGGER = 0.3f;
// The halo under a gem (its child hidden after the pick-up).
inline constexpr float GEM_HALO_RADIUS = 0.2f;
inline constexpr float GEM_HALO_DROP = 0.2f;

// ---- falling off --------------------------------------------------------------------------------
// "Game Over" volumes under every block: wider than the track, so a fall off the side ends the
// run too, and well below the lowest surface of the block, so no runner on the track touches them.
// Each covers its own block's stretch only, so a fall meets one volume.
inline constexpr float FALL_VOLUME_WIDTH = 10.0f;
inline constexpr float FALL_VOLUME_TOP = -3.0f;
inline constexpr float FALL_VOLUME_THICKNESS = 2.0f;

// ---- the runners' bodies and physics layers (scene/RunnerTemplates) ---------------------------
// The game pushes the character with forces applied over one 0.02 s step, so its mass sets how far
// each push carries. At 0.6 a cell hit's (0, 50, -300) sends it back at 10 and up at 1.7 units/s:
// a hop of a tenth of a unit and some 2.3 units back from the wall, and it runs into the wall
// again under a second later. The trampoline's 125 - 10 x turbo lifts it at 4.2 units/s (2.5 at
// full turbo): half a unit up, and 7 to 9 units on, over the rest of the block onto the next one
// and still short of the walls there (12 units or more past the trampoline's start).
inline constexpr float CHARACTER_MASS = 0.6f;
// Linear drag on the body's own motion (the run itself is a move, which drag does not slow). With
// the floor's friction it brings a bounce to rest within 1.5 s, before the runner meets the next
// turn (a runner still drifting there would leave the track), yet lets a fall reach the
// "Game Over" volume 3 units down in 0.9 s.
inline constexpr float CHARACTER_DRAG = 1.0f;
// Its rotation is frozen (only the runner turns it, so no contact tips it over): the engine's
// default angular drag, which then has nothing to slow.
inline constexpr float CHARACTER_ANGULAR_DRAG = 0.05f;
// The collider is the character's box: a squeeze fits an opening exactly when the box does.
inline constexpr Vec3 CHARACTER_COLLIDER_SIZE{CHARACTER_SIZE, CHARACTER_SIZE, CHARACTER_SIZE};
inline constexpr Vec3 CHARACTER_COLLIDER_CENTER{0.0f, 0.5f * CHARACTER_SIZE, 0.0f};
// The character's own layer, so that debris can pass through it.
inline constexpr int PLAYER_LAYER = 8;
// Debris (DEBRIS_LAYER) collides with nothing at all, itself included: knocked-loose cells fly out
// and fall through the track and away, never stand in the runner's way, never end a bounce early
// by touching the runner, and cost the simulation no contacts.
inline constexpr bool DEBRIS_COLLIDES_WITH_NOTHING = true;
// Rail blocks carry a second "Game Over" volume this far under the bars' top (scene/LevelTemplates):
// a runner narrow enough to drop between the bars touches it within a fifth of a second, before
// even a full-turbo runner could reach the side of the next platform (running into that would push
// it back past every end point ahead), while a runner riding the bars, or resting on sloped bars on
// one edge of its box, stays clear of it. Thick enough that no fall passes it between two steps;
// the runner ignores the deeper volume it meets next, its run being over already.
inline constexpr float RAIL_FALL_VOLUME_DROP = 0.15f;
inline constexpr float RAIL_FALL_VOLUME_THICKNESS = 0.85f;
// The bait's "Bait" trigger: the bait model's size, on the centre line (the model's dodge moves
// the model only), so a runner that catches up touches it wherever the model is.
inline constexpr Vec3 BAIT_TRIGGER_SIZE{1.0f, 1.0f, 1.0f};
inline constexpr Vec3 BAIT_TRIGGER_CENTER{0.0f, 0.5f, 0.0f};
// The camera keeps the default offsets of CameraController; nothing is overridden here.

}  // namespace Tuning
