#pragma once
// What every screen asks of the services: a localised caption and a click that is heard only
// while the sound switch is on. Each slot may be empty in a bare world; then nothing happens.
#include <string>
#include <string_view>
#include <unordered_set>

#include "game/GameController.h"
#include "platform/audio/AudioService.h"
#include "platform/core/Component.h"
#include "platform/core/Services.h"
#include "platform/core/Time.h"
#include "platform/services/Localisation.h"
#include "platform/services/TweenService.h"

namespace screens {

// Valid as long as the localisation service; without one, the key itself, kept for good.
inline const std::string& Localised(const Component& c, std::string_view key) {
  if (Localisation* l = c.services().localisation.get()) return l->Get(key);
  static std::unordered_set<std::string, std::hash<std::string>> keys;  // a bare world's few keys
  return *keys.emplace(key).first;
}

// Plays a sound-effect slot if the game's sound switch is set.
inline void PlaySound(const Component& c, const std::string& slot, float volume, float pitch) {
  GameController* g = GameController::instance;
  if (!g || !g->isSound) return;
  if (AudioService* audio = c.services().audio.get()) audio->Play(slot, volume, pitch);
}

// The button click most presses make.
inline void Click(const Component& c) { PlaySound(c, "button", 0.8f, 1.2f); }

inline TweenService& Tweens(const Component& c) { return *c.services().tweens; }

}  // namespace screens
