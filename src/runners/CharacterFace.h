#pragma once
// A character's face: eyes that blink now and then, squint while the character is squeezed thin,
// open wide when it catches the bait and screw shut when it hits a wall, and a mouth that goes
// with them; a hit also squashes the drawn body for a moment, about its feet.
//
// Drawn only. It moves the model's own parts and reads the run (the player's squeeze, its bounce,
// the catch) without writing to it, and its blinks come from the model's own seed, never from the
// game's generator: a run plays out the same with or without faces.
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class PlayerController;

// What the face shows, stepped frame by frame from what happened to the character.
class FaceState {
 public:
  enum class Mouth { SMILE, OPEN, WINCE };

  static constexpr float BLINK_TIME = 0.14f;
  static constexpr float WINCE_TIME = 0.5f;    // eyes shut and the mouth drawn after a hit
  static constexpr float SQUASH_TIME = 0.6f;   // the body's jelly squash after a hit
  static constexpr float WIDE_TIME = 0.9f;     // eyes wide and the mouth open after a catch
  // The height over width from which a squeezed character squints, and at which it squints most.
  static constexpr float SQUINT_FROM = 1.3f;
  static constexpr float SQUINT_FULL = 3.0f;

  explicit FaceState(uint32_t seed = 1);

  // One frame of dt seconds. aspect: the character's height over its width as the game scales
  // it; hit and caught: whether a wall hit or a catch began this frame.
  void Step(float dt, float aspect, bool hit, bool caught);

  // How open the eyes are: 1 open, 0 shut.
  float eyeOpen() const;
  // How much larger than at rest the eyes are (1: at rest).
  float eyeSize() const;
  // How far the eyes are screwed up after a hit (0..1): they tilt into a wince.
  float wince() const { return wince_; }
  Mouth mouth() const;
  // The drawn body's scale about its feet (1, 1, 1 at rest).
  Vec3 squash() const;
  double time() const { return time_; }
  // The start of the blink after the one under way (or the next one), in this face's time.
  double nextBlink() const { return nextBlink_; }

 private:
  // The pause before blink k: between 1.8 and 5 s, now and then a quick second blink.
  float BlinkGap(uint32_t k) const;

  uint32_t seed_;
  uint32_t blinks_ = 0;
  double time_ = 0.0;
  double blinkStart_ = -1.0;
  double nextBlink_ = 0.0;
  float squint_ = 0.0f;
  float wince_ = 0.0f;
  float sinceHit_ = 1e9f;
  float sinceCatch_ = 1e9f;
};

class CharacterFace : public Component {
 public:
  // Wired by the template that builds the model.
  SceneObject* squashed = nullptr;   // holds the whole drawn body; scaled about the model's feet
  std::vector<SceneObject*> eyes;    // left then right, as seen facing the character
  Vec3 eyeScale{1.0f};               // an eye's scale at rest
  SceneObject* smile = nullptr;      // the mouths: one shows at a time
  SceneObject* openMouth = nullptr;
  SceneObject* winceMouth = nullptr;
  uint32_t seed = 1;

  uint8_t FrameCallbacks() const override { return LATE_UPDATE; }
  void Awake() override;
  void LateUpdate() override;

  const FaceState& state() const { return state_; }

 private:
  void Show();

  FaceState state_;
  PlayerController* player_ = nullptr;
  bool lookedForPlayer_ = false;
  bool wasHit_ = false, wasCaught_ = false;
};
