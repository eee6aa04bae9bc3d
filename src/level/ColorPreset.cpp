/*
 * Makes opaque copies of a theme. Colour steps keep the alpha they start from, so a copy can
 * become equal to a target whose alpha is 1.
 */
#include "level/ColorPreset.h"

ColorPreset ColorPreset::Copy() const {
  ColorPreset c;
  c.backgroundStart = backgroundStart.WithAlpha(1.0f);
  c.backgroundFinish = backgroundFinish.WithAlpha(1.0f);
  c.platformBody = platformBody.WithAlpha(1.0f);
  c.platformSurface = platformSurface.WithAlpha(1.0f);
  c.obstacleBody = obstacleBody.WithAlpha(1.0f);
  c.obstacleSurface = obstacleSurface.WithAlpha(1.0f);
  c.railBody = railBody.WithAlpha(1.0f);
  c.railSurface = railSurface.WithAlpha(1.0f);
  c.railPart = railPart.WithAlpha(1.0f);
  return c;
}
