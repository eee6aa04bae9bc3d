/*
 * Stores a material's shader, queue and named colour and float properties, and raises version_
 * when a setter changes something. Comparing versions therefore reveals a change without comparing
 * contents, and setters skip the increment when the value is already there.
 */
#include "platform/render/Material.h"

#include <algorithm>

namespace {

template <class List>
auto FindProperty(List& list, std::string_view property) {
  // A linear search that returns end() when the name is absent. The template serves colours and
  // floats, const or not.
  return std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.name == property; });
}

}  // namespace

Material::Material(std::string name, std::string shader, Shading shading)
    : name_(std::move(name)), shader_(std::move(shader)), shading_(shading) {}

MaterialPtr Material::Create(std::string name, std::string shader, Shading shading) {
  return std::make_shared<Material>(std::move(name), std::move(shader), shading);
}

MaterialPtr Material::Clone() const {
  // The copy starts with the source's version as well as its properties.
  auto copy = std::make_shared<Material>(*this);
  copy->name_ = name_ + " (Instance)";
  return copy;
}

void Material::CloneInto(Material& target) const {
  // Copying onto itself would only lengthen the name and raise the version.
  if (&target == this) return;
  target.name_.assign(name_).append(" (Instance)");
  target.shader_ = shader_;
  target.shading_ = shading_;
  target.colors_ = colors_;
  target.floats_ = floats_;
  target.renderQueue_ = renderQueue_;
  // Goes above both versions, so the target never returns to a number it had before: 5 taking from
  // 3 becomes 6, and 2 taking from 7 becomes 8.
  target.version_ = std::max(target.version_, version_) + 1;
}

void Material::SetShader(std::string shader) {
  if (shader == shader_) return;
  shader_ = std::move(shader);
  ++version_;
}

bool Material::HasColor(std::string_view property) const { return FindProperty(colors_, property) != colors_.end(); }

Color Material::GetColor(std::string_view property) const {
  auto it = FindProperty(colors_, property);
  return it != colors_.end() ? it->value : Color::Black();
}

void Material::SetColor(std::string_view property, const Color& value) {
  auto it = FindProperty(colors_, property);
  if (it == colors_.end()) {
    // Adding a property counts as a change even if its value equals what GetColor returned while
    // it was missing.
    colors_.push_back({std::string(property), value});
  } else {
    if (it->value == value) return;
    it->value = value;
  }
  ++version_;
}

bool Material::HasFloat(std::string_view property) const { return FindProperty(floats_, property) != floats_.end(); }

float Material::GetFloat(std::string_view property) const {
  auto it = FindProperty(floats_, property);
  return it != floats_.end() ? it->value : 0.0f;
}

void Material::SetFloat(std::string_view property, float value) {
  auto it = FindProperty(floats_, property);
  if (it == floats_.end()) {
    floats_.push_back({std::string(property), value});
  } else {
    // NaN never equals itself, so setting it raises the version on every call.
    if (it->value == value) return;
    it->value = value;
  }
  ++version_;
}

void Material::SetRenderQueue(int queue) {
  if (queue == renderQueue_) return;
  renderQueue_ = queue;
  ++version_;
}
