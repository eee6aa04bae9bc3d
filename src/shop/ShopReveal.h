#pragma once
// The moment a bought skin is handed over: its slot flashes and pops, confetti bursts from it and
// the new character in the preview spins round to face the player. Drawn only: it plays after the
// purchase is stored, takes no input, plays no sound and draws nothing from the game's random
// generator (the confetti's paths come from a hash of each piece's number), so it never changes
// what a purchase does or when.
//
// The scene makes the object under the shop's canvas, after the pages so that it is drawn over
// them: a glow and the confetti pieces as its children, all hidden until a reveal plays.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class Image;
class SceneObject;

class ShopReveal : public Component {
 public:
  static constexpr float DURATION = 1.4f;      // seconds until the last piece of confetti is gone
  static constexpr float TURN_TIME = 0.9f;     // the character's spin to face the player
  static constexpr float TURN_DEGREES = 180.0f;  // it starts with its back to the player

  // Wired by the scene.
  Image* glow = nullptr;
  std::vector<Image*> confetti;

  // Plays the reveal over `slot` (a slot of the centre page); `cameraSlot` holds the new preview,
  // whose holder is turned; either may be absent.
  void Play(SceneObject* slot, SceneObject* cameraSlot);
  // Ends a reveal at once, leaving the preview as the page drew it.
  void Stop();
  bool playing() const { return playing_; }

  void Update() override;
  void OnDisable() override;

 private:
  struct Piece {
    Vec2 velocity;
    float spin = 0.0f;
  };
  void Place(float t);

  bool playing_ = false;
  float time_ = 0.0f;
  Vec2 origin_{0.0f};
  SceneObject* slot_ = nullptr;
  SceneObject* holder_ = nullptr;  // the preview's holder as the page drew it
  SceneObject* cameraSlot_ = nullptr;
  Vec3 holderAngles_{0.0f};
  std::vector<Piece> pieces_;
};
