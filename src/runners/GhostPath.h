#pragma once
// A run's path as its ghost needs it: where the character stood, how it was squeezed and where it
// faced, sampled evenly in time and blended between samples when drawn.
//
// Kept compactly with the best run: a header of 20 bytes, then 10 bytes a sample (the move from
// the sample before in 1/256 units, each squeeze axis in a byte, the heading in two bytes). The
// rate is the highest of RATES whose samples fit the bound the caller gives, so a long run is
// sampled down rather than cut; at 16 KB a run of up to 81 s keeps 20 samples a second.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"

struct Level;

struct GhostPose {
  Vec3 position{0.0f};
  Vec2 scale{1.0f};  // the squeeze: width and height
  float yaw = 0.0f;  // degrees
};

class GhostPath {
 public:
  static constexpr int RATES[] = {20, 10, 5, 4, 2, 1};  // samples a second, the first that fits wins
  static constexpr size_t HEADER_BYTES = 20;
  static constexpr size_t SAMPLE_BYTES = 10;
  static constexpr float POSITION_UNIT = 1.0f / 256.0f;
  static constexpr float SCALE_MIN = 0.25f, SCALE_MAX = 1.75f;  // the squeeze's range

  int rate = RATES[0];
  // samples[k] at k / rate seconds, but the last at the end of the run, which is sooner.
  std::vector<GhostPose> samples;
  float seconds = 0.0f;  // the run's length

  float duration() const { return seconds; }

  // The samples of a run given by one pose a physics step (stepSeconds apart, the first at the
  // run's start), at the highest rate whose encoding is at most maxBytes; the last sample is the
  // run's last pose. False when not even the lowest rate fits.
  static bool FromSteps(const std::vector<GhostPose>& steps, float stepSeconds, size_t maxBytes, GhostPath& out);
  // How many samples a run of that many milliseconds has at that rate.
  static size_t SampleCount(int timeMs, int rate);

  std::string Encode() const;
  // Reads what Encode wrote for a run of timeMs; false with the reason (truncated, sizes that do
  // not agree with each other or with the run's time, an unknown version or rate), leaving out
  // untouched.
  static bool Decode(const std::string& bytes, int timeMs, GhostPath& out, std::string& why);

  // The pose t seconds into the run, blended between the samples either side (the heading the
  // short way round); the first before the start, the last after the end.
  GhostPose At(float t) const;

  // A fingerprint of a level's track (its kind, bait and every block with its walls and gems), so
  // that a path run on one version of a level is never shown on another.
  static int64_t LevelHash(const Level& level);
};
