#pragma once
// A render material: a shader name, a shading kind, named colour and float properties and a
// render queue.
// Materials are shared: every renderer that holds the same MaterialPtr changes colour with one
// property write. A renderer caches what it uploaded and compares version() to see a change.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

class Material;
using MaterialPtr = std::shared_ptr<Material>;

// How a renderer lights a material, chosen by the template that makes it: lit by the sun with
// shadows, the soft-lit body of a character or a bait, a glinting gem, or flat colour.
enum class Shading { LIT, CHARACTER, GEM, UNLIT };

class Material {
 public:
  // Render queues: opaque geometry draws first, front to back in any order; queues above
  // GEOMETRY_LAST are blended and drawn after it, lowest queue first.
  static constexpr int RENDER_QUEUE_OPAQUE = 2000;
  static constexpr int RENDER_QUEUE_GEOMETRY_LAST = 2500;
  static constexpr int RENDER_QUEUE_TRANSPARENT = 3000;

  struct ColorProperty {
    std::string name;
    Color value;
  };
  struct FloatProperty {
    std::string name;
    float value = 0.0f;
  };

  explicit Material(std::string name = "Material", std::string shader = "Standard", Shading shading = Shading::LIT);
  static MaterialPtr Create(std::string name, std::string shader = "Standard", Shading shading = Shading::LIT);
  // An independent copy with the same shader, shading, properties and queue, named
  // "<name> (Instance)".
  MaterialPtr Clone() const;
  // Makes target such a copy in place, reusing its storage; its version moves past both.
  void CloneInto(Material& target) const;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& shader() const { return shader_; }
  void SetShader(std::string shader);
  Shading shading() const { return shading_; }

  // The property a renderer draws the material's colour from (else "_BaseColor", else white).
  static constexpr const char* MAIN_COLOR = "_main_color";
  // Colour properties by name (MAIN_COLOR, "_BaseColor"). Setting a colour that equals the
  // present one (Color's equality) is no change: the value and version stay as they are.
  bool HasColor(std::string_view property) const;
  // The colour, or opaque black when the material has no such property.
  Color GetColor(std::string_view property) const;
  void SetColor(std::string_view property, const Color& value);
  const std::vector<ColorProperty>& colors() const { return colors_; }

  bool HasFloat(std::string_view property) const;
  // The value, or 0 when the material has no such property.
  float GetFloat(std::string_view property) const;
  void SetFloat(std::string_view property, float value);
  const std::vector<FloatProperty>& floats() const { return floats_; }

  int renderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue);
  bool isTransparent() const { return renderQueue_ > RENDER_QUEUE_GEOMETRY_LAST; }

  // Counts every change of shader, property or queue.
  uint64_t version() const { return version_; }

 private:
  std::string name_;
  std::string shader_;
  Shading shading_ = Shading::LIT;
  std::vector<ColorProperty> colors_;  // a handful each; a flat list beats a map here
  std::vector<FloatProperty> floats_;
  int renderQueue_ = RENDER_QUEUE_OPAQUE;
  uint64_t version_ = 0;
};
