#pragma once
// Turns sound definitions into 16-bit mono PCM, so the game ships no recorded sound: the effect clips
// of assets/audio.json and a few procedural music loops, each rendered once at start-up. Plain
// arithmetic, no audio API: any backend (or a test) can use the samples.
#include <cstdint>
#include <vector>

#include "platform/audio/AudioSettings.h"

class ClipSynth {
 public:
  static constexpr int DEFAULT_SAMPLE_RATE = 44100;
  static constexpr int MUSIC_TRACK_COUNT = 4;
  // Ramps shorter than this would click, so attack and release never go below it.
  static constexpr float MIN_RAMP_SECONDS = 0.001f;
  // Music is mixed to this share of full scale, leaving room for the effects played over it.
  static constexpr float MUSIC_PEAK = 0.5f;

  // The rate is kept within 8000..192000 Hz.
  explicit ClipSynth(int sampleRate = DEFAULT_SAMPLE_RATE);
  int sampleRate() const { return sampleRate_; }

  // Samples in the rendered clip: its length times the rate, rounded (at least 2).
  int SampleCount(const SoundClip& clip) const;

  // Renders the clip at its own volume. The pitch glides from `frequency` to `sweepTo` at a steady
  // musical rate (exponentially in Hz); the arpeggio notes share the length equally, each a little
  // articulated; the envelope starts and ends at exactly zero. NOISE draws its values from a
  // generator seeded with `seed`, so the same seed gives the same samples.
  std::vector<int16_t> Render(const SoundClip& clip, uint64_t seed = 1) const;
  // The same with `gain` in place of the clip's volume (a backend that applies the clip's volume
  // at play time renders at gain 1 for the best resolution).
  std::vector<int16_t> Render(const SoundClip& clip, float gain, uint64_t seed) const;

  // One of MUSIC_TRACK_COUNT short cheerful loops (bass, melody, drums; 12–17 s each), built from a
  // fixed recipe and seed so every run sounds the same. The loop is seamless played back to back:
  // every voice is silent at the seam. A track number outside 0..MUSIC_TRACK_COUNT-1 gives an empty
  // vector.
  std::vector<int16_t> RenderMusic(int track) const;

 private:
  int sampleRate_;
};
