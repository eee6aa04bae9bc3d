#pragma once
// The sound-effect slots and vibration lengths, read from assets/audio.json. Every slot is a short
// synthesised clip, so the game ships no recorded sound: the audio backend renders each clip once
// from these parameters.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum class Waveform { SINE, SQUARE, TRIANGLE, SAW, NOISE };

struct SoundClip {
  Waveform waveform = Waveform::SINE;
  // Hz at the start; for NOISE the rate at which new random values are drawn (low = rumble).
  float frequency = 440.0f;
  float sweepTo = 440.0f;    // Hz at the end; the pitch glides there over the clip
  float length = 0.1f;       // seconds
  float attack = 0.005f;     // seconds of fade-in
  float release = 0.05f;     // seconds of fade-out at the end
  float volume = 1.0f;       // 0..1, before the per-call volume
  // Frequency factors of the notes played one after another, each for an equal share of the
  // length (a jingle); empty means one note.
  std::vector<float> arpeggio;
};

struct AudioSettings {
  static constexpr std::array<std::string_view, 10> SLOT_NAMES = {
      "toggle", "turn1", "turn2", "obstacle", "gem", "finish", "button", "bait", "explosion", "checkmark"};

  std::map<std::string, SoundClip, std::less<>> slots;
  int shortVibration = 25;  // milliseconds
  int longVibration = 80;   // milliseconds

  // The clip of a slot, or nullptr for a name that is not one of SLOT_NAMES.
  const SoundClip* Find(std::string_view slot) const;
};

const char* WaveformName(Waveform waveform);

// Reads the settings from a file (or from text, with fileName used in messages). On a problem,
// returns false with error naming the file and the JSON path, and leaves out untouched.
bool LoadAudioSettings(const std::string& path, AudioSettings& out, std::string& error);
bool ParseAudioSettings(std::string_view text, const std::string& fileName, AudioSettings& out, std::string& error);
