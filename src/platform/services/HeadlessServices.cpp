#include "platform/services/HeadlessServices.h"

#include <memory>

#include "platform/audio/HeadlessAudio.h"
#include "platform/core/World.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessVibration.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/storage/MemoryBestRunStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/storage/MemorySettingsCache.h"

void InstallHeadlessServices(World& world, const std::string& contentDir) {
  Services& services = world.services();
  services.audio = std::make_unique<HeadlessAudio>();
  // The built-in ad settings rather than assets/ads.json, so a designer's change to the file
  // cannot change what the tests see.
  services.ads = std::make_unique<HeadlessAds>();
  // Asking for "en" by name keeps the machine's locale from choosing the language, as long as the
  // folder has a table that serves English.
  services.localisation = std::make_unique<JsonLocalisation>(contentDir + "/locale", "en", world.log());
  services.vibration = std::make_unique<HeadlessVibration>();
  services.store = std::make_unique<MemoryKeyValueStore>();
  services.settings = std::make_unique<MemorySettingsCache>();
  services.bestRuns = std::make_unique<MemoryBestRunStore>();
}

// The cast checks the type at run time: an empty slot or another kind of service gives nullptr, so
// callers must test the result.
HeadlessAudio* GetHeadlessAudio(World& world) { return dynamic_cast<HeadlessAudio*>(world.services().audio.get()); }

HeadlessAds* GetHeadlessAds(World& world) { return dynamic_cast<HeadlessAds*>(world.services().ads.get()); }

HeadlessVibration* GetHeadlessVibration(World& world) {
  return dynamic_cast<HeadlessVibration*>(world.services().vibration.get());
}

MemoryKeyValueStore* GetMemoryStore(World& world) {
  return dynamic_cast<MemoryKeyValueStore*>(world.services().store.get());
}

MemorySettingsCache* GetMemorySettings(World& world) {
  return dynamic_cast<MemorySettingsCache*>(world.services().settings.get());
}
