#pragma once
// A UI picture: an icon by name, tinted by the colour, optionally drawn only in part (fill).
#include <string>
#include <utility>

#include "platform/ui/Graphic.h"

class Image final : public Graphic {
 public:
  enum class FillMethod { NONE, HORIZONTAL, VERTICAL, RADIAL_360 };
  // Where the drawn part starts: LEFT or RIGHT for a horizontal fill, BOTTOM or TOP for a
  // vertical one; for a radial fill the side of the centre the sweep begins at.
  enum class FillOrigin { LEFT, RIGHT, BOTTOM, TOP };

  std::string picture;          // an icon id; empty draws a plain rectangle in the colour
  std::string overridePicture;  // shown instead of picture while not empty
  FillMethod fillMethod = FillMethod::NONE;
  FillOrigin fillOrigin = FillOrigin::LEFT;
  bool fillClockwise = true;    // the sweep direction of a radial fill

  Image() = default;
  explicit Image(std::string picture_, const Color& color_ = Color::White()) : picture(std::move(picture_)) {
    color = color_;
  }

  const std::string& shownPicture() const { return overridePicture.empty() ? picture : overridePicture; }

  // The drawn share, 0..1; only used with a fill method other than NONE.
  float fillAmount() const { return fillAmount_; }
  // Kept within [0, 1].
  void SetFillAmount(float amount);

 private:
  float fillAmount_ = 1.0f;
};
