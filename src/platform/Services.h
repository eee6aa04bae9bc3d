#pragma once
// The services a world gives its components. Each slot may be empty; the app and the tests fill them.
#include <memory>

class AudioService;
class AdService;
class Localisation;
class VibrationService;
class KeyValueStore;
class SettingsCache;
class TweenService;
class PoolService;

struct Services {
  Services();
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  std::unique_ptr<AudioService> audio;
  std::unique_ptr<AdService> ads;
  std::unique_ptr<Localisation> localisation;
  std::unique_ptr<VibrationService> vibration;
  std::unique_ptr<KeyValueStore> store;
  std::unique_ptr<SettingsCache> settings;
  std::unique_ptr<TweenService> tweens;
  std::unique_ptr<PoolService> pools;
};
