#pragma once
// A colour theme of a level: the background gradient and the seven shared track materials.
#include <string>

#include "platform/core/Math.h"

class ColorPreset {
 public:
  std::string name;  // designer's label
  Color backgroundStart;
  Color backgroundFinish;
  Color platformBody;
  Color platformSurface;
  Color obstacleBody;
  Color obstacleSurface;
  Color railBody;
  Color railSurface;
  Color railPart;

  // A working copy for theme transitions: the same colours with alpha 1 and no name.
  ColorPreset Copy() const;
};
