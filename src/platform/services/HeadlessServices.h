#pragma once
// Fills a world's service slots with the recording, in-memory services used by tests and by the
// headless runs: audio, ads, English texts (from the content folder's locale tables), vibration,
// key-value store and settings cache. Tweens and pools are left as they are.
#include <string>

class World;
class HeadlessAudio;
class HeadlessAds;
class HeadlessVibration;
class MemoryKeyValueStore;
class MemorySettingsCache;

void InstallHeadlessServices(World& world, const std::string& contentDir);

// The installed services for a test to inspect; nullptr when the slot holds something else.
HeadlessAudio* GetHeadlessAudio(World& world);
HeadlessAds* GetHeadlessAds(World& world);
HeadlessVibration* GetHeadlessVibration(World& world);
MemoryKeyValueStore* GetMemoryStore(World& world);
MemorySettingsCache* GetMemorySettings(World& world);
