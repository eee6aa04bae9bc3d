#pragma once
// Sound output on OpenAL (1.1 calls only, so a browser build can use the same code). Every effect
// slot and music track is synthesised into a buffer once at creation; playing is then only a few
// source calls. Nothing here starts a thread: Update(), once a frame, keeps the music going.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioService.h"
#include "platform/audio/AudioSettings.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"

class OpenAlAudio : public AudioService {
 public:
  static constexpr int SOURCE_COUNT = 16;  // effects heard at once; the oldest gives way to a new one
  static constexpr int MUSIC_REPEATS = 2;  // times a track loops before another one follows
  static constexpr int MUSIC_QUEUE = 3;    // track plays kept queued ahead, so a late frame never starves it

  // Opens the default device, or returns nullptr with a one-line reason (no sound card, no
  // OpenAL, another output already open). `seed` picks the music; 0 seeds from the clock.
  static std::unique_ptr<OpenAlAudio> Create(const AudioSettings& settings, Log& log, std::string& error,
                                             uint64_t seed = 0);
  ~OpenAlAudio() override;
  OpenAlAudio(const OpenAlAudio&) = delete;
  OpenAlAudio& operator=(const OpenAlAudio&) = delete;

  // Gain = volume × the clip's volume × the sound volume. An unknown slot is logged once and
  // ignored; a volume of 0 (or below) plays nothing; the pitch is kept within 0.05..8.
  void Play(const std::string& slot, float volume = 1.0f, float pitch = 1.0f) override;
  void PlayRandomMusic() override;
  void StopMusic() override;
  float GetMusicVolume() const override { return musicVolume_; }
  void SetMusicVolume(float volume) override;
  float GetSoundVolume() const override { return soundVolume_; }
  // Also applies to the effects still sounding.
  void SetSoundVolume(float volume) override;
  void SetPaused(bool paused) override;
  bool paused() const { return paused_; }

  // Once per frame: moves on to the next queued track plays and tops the queue up (restarting the
  // music if the app was away for longer than the queue lasts). Cheap when nothing has finished.
  void Update();

  // What the device is doing, read back from OpenAL (for tests and diagnostics).
  struct ActiveSound {
    std::string slot;
    float gain;
    float pitch;
  };
  std::vector<ActiveSound> ActiveSounds() const;
  bool musicPlaying() const;
  float MusicSourceGain() const;
  // The track plays waiting on the music source, the one playing first; empty without music.
  const std::deque<int>& queuedTracks() const { return queued_; }
  const std::string& deviceName() const { return deviceName_; }
  double startUpMilliseconds() const { return startUpMs_; }

 private:
  struct Device;
  struct Voice {
    unsigned source = 0;
    std::string slot;
    float baseGain = 0.0f;  // volume × clip volume, before the sound volume
    uint64_t started = 0;   // order of starting, to find the oldest
  };

  OpenAlAudio(Log& log, uint64_t seed);
  bool Open(const AudioSettings& settings, std::string& error);
  void Close();
  int NextTrack();
  void QueueTrack(int track);
  void RefillMusic();

  Log& log_;
  std::unique_ptr<Device> device_;
  std::string deviceName_;
  std::map<std::string, unsigned, std::less<>> clipBuffers_;
  std::map<std::string, float, std::less<>> clipVolumes_;
  std::vector<unsigned> musicBuffers_;
  std::array<Voice, SOURCE_COUNT> voices_;
  unsigned musicSource_ = 0;
  std::deque<int> queued_;
  int repeatsLeft_ = 0;
  bool musicOn_ = false;
  bool paused_ = false;
  float musicVolume_ = 1.0f;
  float soundVolume_ = 1.0f;
  uint64_t playSerial_ = 0;
  Random random_;
  std::set<std::string, std::less<>> warnedSlots_;
  bool warnedError_ = false;
  double startUpMs_ = 0.0;
};

// The app's entry point: the OpenAL output, or nullptr with `error` set so the app can fall back to
// silent audio.
std::unique_ptr<AudioService> CreateOpenAlAudio(const AudioSettings& settings, Log& log, std::string& error);
