#pragma once
// A UI text label. It does not catch the pointer unless raycastTarget is set, so a caption never
// hides the button or the drag surface beneath it.
#include <string>
#include <utility>

#include "platform/ui/Graphic.h"

class Text final : public Graphic {
 public:
  enum class Alignment {
    UPPER_LEFT, UPPER_CENTER, UPPER_RIGHT,
    MIDDLE_LEFT, MIDDLE_CENTER, MIDDLE_RIGHT,
    LOWER_LEFT, LOWER_CENTER, LOWER_RIGHT,
  };

  std::string text;  // "\n" breaks lines
  float fontSize = 40.0f;  // canvas units
  // A text too large for its box shrinks to fit, but never below this (canvas units: 40 is
  // 20 pixels on a 540 x 960 phone).
  float minFontSize = 40.0f;
  // Whether a line too wide for the box may break between words (never inside one).
  bool wrap = false;
  // An outline drawn around the letters, so that a caption reads on whatever lies behind it: its
  // width is a part of the font size (0 draws none); its colour is the dark ink or white,
  // whichever reads better against the letters' colour.
  float outlineWidth = 0.0f;
  static constexpr float OUTLINE = 0.09f;  // the width labels over the moving scene use
  Color OutlineColor() const;
  Alignment alignment = Alignment::MIDDLE_CENTER;

  Text();
  explicit Text(std::string text_, float fontSize_ = 40.0f);
};
