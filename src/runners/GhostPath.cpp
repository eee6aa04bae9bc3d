/*
 * Thins the poses noted at each physics step into evenly timed samples, packs them into a byte
 * string, unpacks them again and blends between them for drawing. After a run, FromSteps picks the
 * rate and fills the samples, then Encode writes them; when a level is set up, GhostRunner
 * compares LevelHash, calls Decode, and then asks At for a pose each frame. Encode and Decode must
 * agree byte for byte, and both rebuild positions by adding up the same rounded moves.
 */
#include "runners/GhostPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "level/Level.h"
#include "platform/core/Hash.h"

namespace {

constexpr char MAGIC[2] = {'G', 'H'};

// The bits of a value as another type of their size (the browser build's library has no
// std::bit_cast).
template <class To, class From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}
// Decode refuses bytes with another number here, so a change to the layout needs a new one;
// otherwise paths already kept would be misread.
constexpr uint8_t VERSION = 1;

// Little-endian, whatever the machine, so a save moves between builds unchanged.
void Put16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, uint16_t(v & 0xffff));
  Put16(out, uint16_t(v >> 16));
}
// Each char goes through uint8_t first, since a signed char of 0xff would otherwise spread ones
// over the high byte. There is no bounds check: Decode compares the sizes before it reads.
uint16_t Get16(const std::string& in, size_t at) {
  return uint16_t(uint8_t(in[at]) | (uint16_t(uint8_t(in[at + 1])) << 8));
}
uint32_t Get32(const std::string& in, size_t at) { return uint32_t(Get16(in, at)) | (uint32_t(Get16(in, at + 2)) << 16); }

// The turn from a to b the short way round, in degrees.
float Turn(float a, float b) {
  // From 350 to 10 the difference is -340, which becomes +20, so the ghost doesn't spin almost a
  // full circle backwards.
  float d = std::fmod(b - a, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

GhostPose Blend(const GhostPose& a, const GhostPose& b, float t) {
  GhostPose p;
  p.position = a.position + (b.position - a.position) * t;
  p.scale = a.scale + (b.scale - a.scale) * t;
  p.yaw = WrapDegrees(a.yaw + Turn(a.yaw, b.yaw) * t);
  return p;
}

// Values outside SCALE_MIN..SCALE_MAX are clamped, and one step is about 0.006. A scale of 1 gives
// 127.5, rounds to 128 and reads back as about 1.003.
uint8_t ScaleByte(float s) {
  const float share = (s - GhostPath::SCALE_MIN) / (GhostPath::SCALE_MAX - GhostPath::SCALE_MIN);
  return uint8_t(std::lround(std::clamp(share, 0.0f, 1.0f) * 255.0f));
}
float ByteScale(uint8_t b) {
  return GhostPath::SCALE_MIN + (GhostPath::SCALE_MAX - GhostPath::SCALE_MIN) * float(b) / 255.0f;
}

}  // namespace

size_t GhostPath::SampleCount(int timeMs, int rate) {
  // A sample at every 1/rate s and one more at the end, counted in whole numbers so that the
  // writer and the reader never disagree by a rounding.
  const long long ms = std::max(timeMs, 0);
  // Adding 999 rounds the division up. At 20 a second, 1000 ms gives 21 samples; 1010 ms gives 22,
  // the last only 10 ms after the one before.
  return size_t((ms * rate + 999) / 1000 + 1);
}

bool GhostPath::FromSteps(const std::vector<GhostPose>& steps, float stepSeconds, size_t maxBytes, GhostPath& out) {
  if (steps.empty()) return false;
  const int timeMs = int(std::lround(double(steps.size() - 1) * double(stepSeconds) * 1000.0));
  const float duration = float(steps.size() - 1) * stepSeconds;
  // RATES runs from high to low, so the first that fits is the finest. Nothing is written to out
  // until one fits.
  for (int rate : RATES) {
    const size_t count = SampleCount(timeMs, rate);
    if (HEADER_BYTES + count * SAMPLE_BYTES > maxBytes) continue;
    out.rate = rate;
    out.seconds = float(timeMs) / 1000.0f;
    out.samples.clear();
    out.samples.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      const float t = std::min(float(k) / float(rate), duration);
      // The time counted in steps: with steps of 0.02 s, the sample at 0.05 s lands at 2.5,
      // halfway between steps 2 and 3.
      const float at = t / stepSeconds;
      const size_t i = std::min(size_t(at), steps.size() - 1);
      const size_t j = std::min(i + 1, steps.size() - 1);
      out.samples.push_back(Blend(steps[i], steps[j], at - float(i)));
    }
    // Rounding of the times can leave the last sample slightly short of the end, so the final pose
    // is set outright.
    out.samples.back() = steps.back();
    return true;
  }
  return false;
}

std::string GhostPath::Encode() const {
  std::string out;
  out.reserve(HEADER_BYTES + samples.size() * SAMPLE_BYTES);
  out.append(MAGIC, 2);
  out += char(VERSION);
  out += char(uint8_t(rate));
  Put32(out, uint32_t(samples.size()));
  const Vec3 start = samples.empty() ? Vec3(0.0f) : samples.front().position;
  for (int axis = 0; axis < 3; ++axis) Put32(out, BitCast<uint32_t>(start[axis]));
  // Each move is measured from where the reader will have put the sample before, not from the
  // true position, so rounding never adds up along the run; a jump too far for one sample (a
  // revive) is caught up over the next few.
  Vec3 reached = start;
  for (const GhostPose& p : samples) {
    for (int axis = 0; axis < 3; ++axis) {
      const float units = std::round((p.position[axis] - reached[axis]) / POSITION_UNIT);
      // A move covers just under 128 units each way per axis; what is cut off stays in the next
      // difference, because reached advances only by what was written.
      const int16_t move = int16_t(std::clamp(units, -32768.0f, 32767.0f));
      reached[axis] += float(move) * POSITION_UNIT;
      Put16(out, uint16_t(move));
    }
    out += char(ScaleByte(p.scale.x));
    out += char(ScaleByte(p.scale.y));
    // The mask folds a full turn back to 0: 359.999 degrees rounds to 65536, which two bytes can't
    // hold. A heading of 90 is stored as 16384.
    Put16(out, uint16_t(std::lround(WrapDegrees(p.yaw) / 360.0f * 65536.0f) & 0xffff));
  }
  return out;
}

bool GhostPath::Decode(const std::string& bytes, int timeMs, GhostPath& out, std::string& why) {
  if (bytes.size() < HEADER_BYTES) {
    why = "path of " + std::to_string(bytes.size()) + " bytes is shorter than its header of " +
          std::to_string(HEADER_BYTES);
    return false;
  }
  if (bytes[0] != MAGIC[0] || bytes[1] != MAGIC[1]) {
    why = "path does not start as a ghost path does";
    return false;
  }
  if (uint8_t(bytes[2]) != VERSION) {
    why = "path is of version " + std::to_string(int(uint8_t(bytes[2]))) + ", which this game cannot read";
    return false;
  }
  const int rate = uint8_t(bytes[3]);
  if (std::find(std::begin(RATES), std::end(RATES), rate) == std::end(RATES)) {
    why = "path's rate of " + std::to_string(rate) + " samples a second is not one the game writes";
    return false;
  }
  const uint32_t count = Get32(bytes, 4);
  const size_t expectedBytes = HEADER_BYTES + size_t(count) * SAMPLE_BYTES;
  if (count == 0 || bytes.size() != expectedBytes) {
    why = "path of " + std::to_string(bytes.size()) + " bytes does not hold the " + std::to_string(count) +
          " samples it says (" + std::to_string(expectedBytes) + " bytes)";
    return false;
  }
  // Ties the path to the run's kept time, because At places samples by rate and seconds alone.
  if (count != SampleCount(timeMs, rate)) {
    why = "path holds " + std::to_string(count) + " samples where a run of " + std::to_string(timeMs) + " ms at " +
          std::to_string(rate) + " a second has " + std::to_string(SampleCount(timeMs, rate));
    return false;
  }
  Vec3 reached;
  for (int axis = 0; axis < 3; ++axis) reached[axis] = BitCast<float>(Get32(bytes, 8 + 4 * size_t(axis)));
  if (!std::isfinite(reached.x) || !std::isfinite(reached.y) || !std::isfinite(reached.z)) {
    why = "path's start is not a place";
    return false;
  }
  // Writing to out starts only after the last check, so a refused path leaves the caller's
  // untouched.
  out.rate = rate;
  out.seconds = float(timeMs) / 1000.0f;
  out.samples.clear();
  out.samples.reserve(count);
  for (size_t at = HEADER_BYTES; at < bytes.size(); at += SAMPLE_BYTES) {
    GhostPose p;
    for (int axis = 0; axis < 3; ++axis)
      reached[axis] += float(int16_t(Get16(bytes, at + 2 * size_t(axis)))) * POSITION_UNIT;
    p.position = reached;
    p.scale = Vec2(ByteScale(uint8_t(bytes[at + 6])), ByteScale(uint8_t(bytes[at + 7])));
    p.yaw = float(Get16(bytes, at + 8)) / 65536.0f * 360.0f;
    out.samples.push_back(p);
  }
  return true;
}

GhostPose GhostPath::At(float t) const {
  if (samples.empty()) return {};
  if (t >= seconds) return samples.back();
  const size_t i = size_t(std::max(t, 0.0f) * float(rate));
  if (i + 1 >= samples.size()) return samples.back();
  const float from = float(i) / float(rate);
  // The last interval may be shorter than 1/rate. In a run of 1.01 s at 20 a second, t = 1.005
  // lies halfway between the samples at 1.0 and 1.01. If rounding leaves no interval, the later
  // sample is used.
  const float to = std::min(float(i + 1) / float(rate), seconds);
  return Blend(samples[i], samples[i + 1], to > from ? std::clamp((t - from) / (to - from), 0.0f, 1.0f) : 1.0f);
}

int64_t GhostPath::LevelHash(const Level& level) {
  // The uint32_t cast keeps a negative baitID from overwriting the type in the upper half.
  uint64_t h = Hash::Mix(uint64_t(level.type) << 32 | uint32_t(level.baitID));
  // Each value is mixed into the result so far, so order counts as well as content. Changing what
  // is added, or its order, makes GhostRunner turn down the runs already kept.
  auto add = [&h](int64_t v) { h = Hash::Mix(h ^ uint64_t(v)); };
  add(int64_t(level.blocks.size()));
  for (const Level::Block& b : level.blocks) {
    add(int64_t(b.type));
    add(b.obstacleID);
    add(b.ammountOfObstacles);
    add(b.gemPatternID);
  }
  return BitCast<int64_t>(h);
}
