#pragma once
// A UI text label. It does not catch the pointer unless raycastTarget is set, so a caption never
// hides the button or the drag surface beneath it.
#include <string>
#include <utility>

#include "platform/ui/Graphic.h"

class Text : public Graphic {
 public:
  enum class Alignment {
    UPPER_LEFT, UPPER_CENTER, UPPER_RIGHT,
    MIDDLE_LEFT, MIDDLE_CENTER, MIDDLE_RIGHT,
    LOWER_LEFT, LOWER_CENTER, LOWER_RIGHT,
  };

  std::string text;  // "\n" breaks lines
  float fontSize = 40.0f;  // canvas units
  Alignment alignment = Alignment::MIDDLE_CENTER;

  Text();
  explicit Text(std::string text_, float fontSize_ = 40.0f);
};
