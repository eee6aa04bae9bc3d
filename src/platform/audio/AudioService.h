#pragma once
// Sound effects by slot name and music. Volumes are 0..1.
#include <string>

class AudioService {
 public:
  virtual ~AudioService() = default;
  // Plays the sound-effect slot (see assets/audio.json) once at the given volume and pitch.
  virtual void Play(const std::string& slot, float volume = 1.0f, float pitch = 1.0f) = 0;
  // Starts one of the music tracks, chosen at random, looping through them.
  virtual void PlayRandomMusic() = 0;
  virtual void StopMusic() = 0;
  virtual float GetMusicVolume() const = 0;
  virtual void SetMusicVolume(float volume) = 0;
  virtual float GetSoundVolume() const = 0;
  virtual void SetSoundVolume(float volume) = 0;
  // While paused nothing sounds: effects asked for are dropped (never played late), effects
  // sounding stop, the music holds its place and goes on from there when unpaused; music started
  // while paused begins when unpaused.
  virtual void SetPaused(bool paused) = 0;
};
