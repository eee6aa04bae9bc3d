#pragma once
// The 32 physics layers and which pairs of them collide. Every pair collides until told otherwise;
// the table is symmetric. A change reaches the simulation at its next step.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class PhysicsLayers {
 public:
  static constexpr int COUNT = 32;
  static constexpr int DEFAULT = 0;

  PhysicsLayers();

  static bool IsValid(int layer) { return layer >= 0 && layer < COUNT; }

  // Makes the pair (a, b) pass through each other (ignore) or collide again. False, with nothing
  // changed, when a layer is outside 0..31.
  bool IgnoreLayerCollision(int a, int b, bool ignore = true);
  // True when a and b pass through each other; layers outside 0..31 collide with nothing.
  bool GetIgnoreLayerCollision(int a, int b) const;
  bool Collide(int a, int b) const { return !GetIgnoreLayerCollision(a, b); }
  // The layers that layer collides with, one bit each; 0 for a layer outside 0..31.
  uint32_t CollisionMask(int layer) const { return IsValid(layer) ? masks_[size_t(layer)] : 0u; }
  // Every pair collides again.
  void Reset();
  // Counts changes, so a backend can tell that the table moved since its last look.
  uint64_t version() const { return version_; }

  // Optional names ("Default" for layer 0); NameToLayer gives -1 for an unknown name.
  bool SetLayerName(int layer, std::string name);
  const std::string& LayerToName(int layer) const;
  int NameToLayer(std::string_view name) const;

 private:
  std::array<uint32_t, COUNT> masks_{};
  std::array<std::string, COUNT> names_;
  uint64_t version_ = 0;
};
