/*
 * Stores one bit mask per layer and writes both sides of a pair together, which keeps the table
 * symmetric.
 */
#include "platform/physics/PhysicsLayers.h"

PhysicsLayers::PhysicsLayers() {
  Reset();
  names_[DEFAULT] = "Default";
}

void PhysicsLayers::Reset() {
  masks_.fill(0xFFFFFFFFu);
  // Counted even if every pair already collided.
  ++version_;
}

bool PhysicsLayers::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!IsValid(a) || !IsValid(b)) return false;
  // Ignoring layers 3 and 5 clears bit 5 in mask 3 and bit 3 in mask 5.
  uint32_t bitA = 1u << a, bitB = 1u << b;
  uint32_t& ma = masks_[size_t(a)];
  uint32_t& mb = masks_[size_t(b)];
  uint32_t oldA = ma, oldB = mb;
  if (ignore) {
    ma &= ~bitB;
    mb &= ~bitA;
  } else {
    ma |= bitB;
    mb |= bitA;
  }
  // Repeating a setting leaves the version alone, so it does not look like a change.
  if (ma != oldA || mb != oldB) ++version_;
  return true;
}

bool PhysicsLayers::GetIgnoreLayerCollision(int a, int b) const {
  if (!IsValid(a) || !IsValid(b)) return true;
  return (masks_[size_t(a)] & (1u << b)) == 0;
}

bool PhysicsLayers::SetLayerName(int layer, std::string name) {
  if (!IsValid(layer)) return false;
  names_[size_t(layer)] = std::move(name);
  return true;
}

const std::string& PhysicsLayers::LayerToName(int layer) const {
  static const std::string none;
  return IsValid(layer) ? names_[size_t(layer)] : none;
}

int PhysicsLayers::NameToLayer(std::string_view name) const {
  // Unnamed layers hold empty names, so an empty search would otherwise match one of them.
  if (name.empty()) return -1;
  for (int i = 0; i < COUNT; ++i)
    if (names_[size_t(i)] == name) return i;
  return -1;
}
