#pragma once
// How a world's sky and scenery colours are put together with the level's colour theme, and kept
// apart from the walls: every colour that can be seen through a wall's opening (the sky below
// the top of the walls on screen, the hills, the islands) keeps at least 3:1 contrast against the
// wall's face, whatever the theme. Pure functions; the gradient and the scenery draw with them.
#include <array>

#include "level/LevelWorld.h"
#include "platform/core/Math.h"

namespace WorldBackdrop {

// Screen heights, as shares from the bottom. A wall's top stays below WALL_ZONE_TOP while its
// openings still matter (the camera rides 2.5 above the track, the wall stands 3 high), so the
// world's land and haze fill the screen up to there and its open sky is above. The HUD holds the
// top of the screen but for its left corner, where the sun or moon hangs.
inline constexpr float WALL_ZONE_TOP = 6.5f / 9.0f;  // the centre of the gradient's seventh row
inline constexpr Vec2 BODY_PLACE{0.13f, 0.9f};
inline constexpr float BODY_MAX_RADIUS = 0.034f;
inline constexpr float MIN_RATIO = 3.0f;
// The front face of a wall is drawn darker than its paint (the sun comes from above).
inline constexpr float FACE_LIGHT = 0.78f;
// The share of the theme's gradient in a world's sky when the theme is the level's own; it goes
// to all of it as the theme glides away (turbo's grey, the turbo theme) so those read as before.
inline constexpr float THEME_SHARE = 0.3f;

// The two colours an opening is framed by: the face's paint and the paint as lit.
std::array<Color, 2> WallFaces(const Color& surface);
// The least contrast of c against both faces.
float LeastRatio(const Color& c, const Color& surface);

// The world's own sky at screen height t (0 bottom, 1 top): the ground's haze up to the top of
// the walls, the open sky above.
Color WorldSkyAt(const WorldSky& sky, float t);

// How much of the theme shows: THEME_SHARE while the theme is the level's own, all of it once it
// has moved `away` (largest channel difference) 0.5 or more from it.
float ThemeShare(float away);

// Darkens (or, when a wall is too dark for that, lightens) every colour by one shared amount so
// that each keeps MIN_RATIO against both faces of the wall; the colours keep their order of
// lightness, so clouds stay lighter than their sky. Alpha is kept.
void KeepApart(Color* colors, int count, const Color& wallSurface);

// The scenery's colours as drawn against walls of that face: the two ranges of hills fitted
// together (the far one stays the lighter), each island colour on its own, as bright as it may be.
struct SceneryColors {
  Color farHills, nearHills, ground, rock, crown;
};
SceneryColors FitScenery(const WorldLandscape& scenery, const Color& wallSurface);

// The rows of the backdrop's gradient, bottom first: the world's sky mixed with the theme's
// gradient by themeShare, the rows a wall can stand in front of kept apart from its face together
// with the colour of the low clouds drifting there (given in `cloud`, returned fitted).
void ComposeSky(const WorldSky& sky, const Color& themeStart, const Color& themeFinish, float themeShare,
                const Color& wallSurface, Color* rows, int count, Color& cloud);

}  // namespace WorldBackdrop
