#pragma once
// Audio without output: records every call so tests can check what would have been heard.
#include <string>
#include <vector>

#include "platform/audio/AudioService.h"

struct PlayedSound {
  std::string slot;
  float volume;
  float pitch;
};

class HeadlessAudio : public AudioService {
 public:
  void Play(const std::string& slot, float volume = 1.0f, float pitch = 1.0f) override;
  void PlayRandomMusic() override;
  void StopMusic() override;
  float GetMusicVolume() const override { return musicVolume_; }
  void SetMusicVolume(float volume) override;
  float GetSoundVolume() const override { return soundVolume_; }
  void SetSoundVolume(float volume) override;
  // Effects asked for while paused are counted as dropped, not recorded as played.
  void SetPaused(bool paused) override { paused_ = paused; }

  const std::vector<PlayedSound>& played() const { return played_; }
  int PlayCount(const std::string& slot) const;
  bool paused() const { return paused_; }
  int droppedCount() const { return dropped_; }
  // Music switched on (heard only while not paused).
  bool musicPlaying() const { return musicPlaying_; }
  int musicStarts() const { return musicStarts_; }
  int musicStops() const { return musicStops_; }
  // Forgets the recorded calls; volumes and the music state stay.
  void Clear();

 private:
  std::vector<PlayedSound> played_;
  bool musicPlaying_ = false;
  bool paused_ = false;
  int dropped_ = 0;
  int musicStarts_ = 0;
  int musicStops_ = 0;
  float musicVolume_ = 1.0f;
  float soundVolume_ = 1.0f;
};
