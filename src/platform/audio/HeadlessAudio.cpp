/*
 * Keeps a record of audio requests in memory and plays nothing. Play appends to the list that
 * PlayCount searches, or only raises the drop count while paused.
 */
#include "platform/audio/HeadlessAudio.h"

#include <algorithm>

void HeadlessAudio::Play(const std::string& slot, float volume, float pitch) {
  if (paused_) {
    ++dropped_;
    return;
  }
  played_.push_back({slot, volume, pitch});
}

void HeadlessAudio::PlayRandomMusic() {
  musicPlaying_ = true;
  // Counts each request, even if music is already on or the service is paused.
  ++musicStarts_;
}

void HeadlessAudio::StopMusic() {
  musicPlaying_ = false;
  ++musicStops_;
}

// Volumes are 0..1 like a real mixer's, so a caller comparing against 1 sees what a device would.
void HeadlessAudio::SetMusicVolume(float volume) { musicVolume_ = std::clamp(volume, 0.0f, 1.0f); }

void HeadlessAudio::SetSoundVolume(float volume) { soundVolume_ = std::clamp(volume, 0.0f, 1.0f); }

int HeadlessAudio::PlayCount(const std::string& slot) const {
  return int(std::count_if(played_.begin(), played_.end(), [&](const PlayedSound& s) { return s.slot == slot; }));
}

// The pause flag also survives, so Play keeps dropping effects afterwards if it was set.
void HeadlessAudio::Clear() {
  played_.clear();
  musicStarts_ = 0;
  musicStops_ = 0;
  dropped_ = 0;
}
