#pragma once
// A world: a run of consecutive levels that share a look. Which levels it holds, its sky, its
// scenery, its ambient particles and its track trim are content (worlds.json); the level's colour
// theme still paints the track and tints the sky on top of it. Nothing of play reads any of it.
#include <string>

#include "platform/core/Math.h"

// What hangs in a world's sky.
enum class CelestialBody { NONE = 0, SUN = 1, MOON = 2 };
// The low-poly props on the floating islands beside and below the track.
enum class PropKind { NONE = 0, TREES = 1, PINES = 2, CRYSTALS = 3, CORAL = 4, CANDY = 5 };
// The few drifting particles in front of the camera.
enum class AmbientKind { NONE = 0, LEAVES = 1, FIREFLIES = 2, SNOW = 3, BUBBLES = 4, SPARKLES = 5 };

struct WorldSky {
  Color top = Color::Clear();      // the sky at the top of the screen; clear: the theme's gradient alone
  Color horizon = Color::Clear();  // the sky at the horizon
  Color ground = Color::Clear();   // the depth below the horizon, at the bottom; clear: from the horizon
  CelestialBody body = CelestialBody::NONE;
  Color bodyColor = Color::White();
  float bodySize = 0.1f;           // radius, as a share of the screen's height
  Vec2 bodyPosition{0.8f, 0.8f};   // centre on screen, 0..1 from the bottom left (kept clear of the HUD and track)
  int stars = 0;                   // 0 for none
  int clouds = 0;                  // 0 for none
  int rays = 0;                    // shafts of light from the top of the screen, 0 for none
  Color cloudColor = Color::White();

  bool own() const { return top.a > 0.0f || horizon.a > 0.0f; }
};

struct WorldLandscape {
  // The far and the near range of hills on the horizon; clear: none.
  Color farHills = Color::Clear();
  Color nearHills = Color::Clear();
  PropKind props = PropKind::NONE;
  int density = 2;                  // props per block, 0 to 6
  Color ground = Color(0.42f, 0.62f, 0.36f);  // the islands' tops
  Color rock = Color(0.45f, 0.38f, 0.34f);    // their undersides and the stems
  Color crown = Color(0.30f, 0.55f, 0.30f);   // what grows on them
};

struct WorldParticles {
  AmbientKind kind = AmbientKind::NONE;
  Color color = Color(1.0f, 1.0f, 1.0f, 0.6f);
  int count = 12;  // at most this many at once, 0 to 64
};

struct WorldTrim {
  // The lip along both edges of the track and the plate under it; clear: the look before worlds.
  Color edge = Color::Clear();
  Color underside = Color::Clear();
};

struct LevelWorld {
  std::string name;
  int firstLevel = 0;  // level indices, counted from 0, both ends included
  int lastLevel = 0;
  WorldSky sky;
  WorldLandscape scenery;
  WorldParticles particles;
  WorldTrim trim;

  bool Holds(int levelIndex) const { return levelIndex >= firstLevel && levelIndex <= lastLevel; }
};
