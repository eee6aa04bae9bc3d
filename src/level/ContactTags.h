#pragma once
// The tags the character tells its contacts apart by: the templates put them on the track's
// objects, the player reads them. Named here, so a mistyped tag does not compile.
namespace Tags {

inline constexpr const char* GAME_OVER = "Game Over";  // the volumes under the track
inline constexpr const char* RAIL_PART = "Rail Part";  // the studs along a rail's bars
inline constexpr const char* OBSTACLE = "Obstacle";    // the pass trigger behind a wall
inline constexpr const char* OBSTACLE_PART = "Obstacle Part";  // a cube of a wall of cubes
inline constexpr const char* BAIT = "Bait";
inline constexpr const char* TRAMPLIN = "Tramplin";
inline constexpr const char* GEM = "Gem";

}  // namespace Tags
