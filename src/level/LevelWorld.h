#pragma once
// A world: a run of consecutive levels that share a look. Which levels it holds and how its sky is
// drawn are content (worlds.json); the level's colour theme still paints the track and the
// backdrop's gradient on top of it.
#include <string>

#include "platform/core/Math.h"

// What hangs in a world's sky.
enum class CelestialBody { NONE = 0, SUN = 1, MOON = 2 };

struct WorldSky {
  Color top = Color::Clear();      // the sky at the top of the screen
  Color horizon = Color::Clear();  // the sky at the horizon
  CelestialBody body = CelestialBody::NONE;
  Color bodyColor = Color::White();
  float bodySize = 0.1f;           // radius, as a share of the screen's height
  Vec2 bodyPosition{0.8f, 0.8f};   // centre on screen, 0..1 from the bottom left
  int stars = 0;                   // 0 for none
  int clouds = 0;                  // 0 for none
  Color cloudColor = Color::White();
};

struct LevelWorld {
  std::string name;
  int firstLevel = 0;  // level indices, counted from 0, both ends included
  int lastLevel = 0;
  WorldSky sky;

  bool Holds(int levelIndex) const { return levelIndex >= firstLevel && levelIndex <= lastLevel; }
};
