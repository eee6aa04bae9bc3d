#pragma once
// A UI image that shows a texture made in code (the background gradient), tinted by the colour.
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

class RawImage final : public Graphic {
 public:
  TexturePtr texture;  // nothing drawn while empty

  RawImage() = default;
  explicit RawImage(TexturePtr texture_) : texture(std::move(texture_)) {}
  ~RawImage() override;
};
