#pragma once
// The services a world gives its components. Each slot may be empty; the app and the tests fill them.
// A slot is a shared_ptr for its deleter, fixed where the service is made: the world destroys
// services of subsystems above the core without seeing their types. Nothing else shares them.
#include <memory>

class AudioService;
class AdService;
class Localisation;
class VibrationService;
class KeyValueStore;
class SettingsCache;
class BestRunStore;
class TweenService;
class PoolService;

struct Services {
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  std::shared_ptr<AudioService> audio;
  std::shared_ptr<AdService> ads;
  std::shared_ptr<Localisation> localisation;
  std::shared_ptr<VibrationService> vibration;
  std::shared_ptr<KeyValueStore> store;
  std::shared_ptr<SettingsCache> settings;
  std::shared_ptr<BestRunStore> bestRuns;  // each level's best run, beside the saved progress
  std::shared_ptr<TweenService> tweens;
  std::shared_ptr<PoolService> pools;

  // Nothing shows the world (a headless run): work whose only effect is on the picture is left
  // out. Whatever the game plays, prints or saves comes out the same either way.
  bool nothingDrawn = false;
};
