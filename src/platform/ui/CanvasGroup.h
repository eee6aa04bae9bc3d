#pragma once
// An opacity group: its alpha multiplies the alpha of everything below it, groups below
// included. It can also make its subtree ignore the pointer, or keep its buttons and toggles
// from reacting. A disabled group has no effect.
#include "platform/core/Component.h"

class CanvasGroup final : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  bool interactable = true;    // false: buttons and toggles below do not react to clicks
  bool blocksRaycasts = true;  // false: the pointer passes through everything below

  CanvasGroup() = default;
  explicit CanvasGroup(float alpha) { SetAlpha(alpha); }
  ~CanvasGroup() override;

  float alpha() const { return alpha_; }
  // Kept within [0, 1].
  void SetAlpha(float alpha);

  // The product of the alphas of the enabled groups on the object and above it.
  static float CombinedAlpha(const SceneObject* object);
  // False when an enabled group on the object or above it is not interactable.
  static bool CombinedInteractable(const SceneObject* object);
  // False when an enabled group on the object or above it lets the pointer through.
  static bool CombinedBlocksRaycasts(const SceneObject* object);

 private:
  float alpha_ = 1.0f;
};
