#pragma once
// How well two colours read against each other, by the usual measure for screens: the ratio of
// their relative luminances (each plus 0.05), from 1 (the same) to 21 (black on white). Text is
// easy to read from 4.5, large bold text and shapes from 3.
#include "platform/core/Math.h"

namespace Contrast {

// Body text; bold text this large or larger (canvas units on the 1080 x 1920 canvas) and shapes.
inline constexpr float TEXT_RATIO = 4.5f;
inline constexpr float LARGE_TEXT_RATIO = 3.0f;
inline constexpr float LARGE_BOLD_SIZE = 24.0f;

// The dark ink outlines and light colours are set off with.
inline constexpr Color DARK_INK{0.08f, 0.09f, 0.13f, 1.0f};

// Relative luminance of the colour's red, green and blue (sRGB), 0 for black to 1 for white.
float Luminance(const Color& c);
float Ratio(const Color& a, const Color& b);
// The colour seen where top (with its alpha) lies over below; opaque when below is.
Color Over(const Color& top, const Color& below);
// Whichever of the dark ink and white reads better against the colour, opaque.
Color InkAgainst(const Color& c);

}  // namespace Contrast
