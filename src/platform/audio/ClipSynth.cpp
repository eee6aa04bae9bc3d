#include "platform/audio/ClipSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/core/Random.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr float MAX_CLIP_SECONDS = 10.0f;  // keeps a hand-made clip from asking for a huge buffer

double Frac(double x) { return x - std::floor(x); }

// Band-limited step correction: takes the edge off the jumps of square and saw waves, which would
// otherwise alias into a harsh fizz at high pitches.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Every shape starts at zero at phase 0, so a note begins without a jump even before its envelope.
double Pulse(double phase, double dt, double duty) {
  double v = phase < duty ? 1.0 : -1.0;
  v += PolyBlep(phase, dt);
  double falling = phase - duty;  // the phase seen from the falling edge
  v -= PolyBlep(falling < 0.0 ? falling + 1.0 : falling, dt);
  return v;
}

double Saw(double phase, double dt) {
  double p = phase < 0.5 ? phase + 0.5 : phase - 0.5;
  return 2.0 * p - 1.0 - PolyBlep(p, dt);
}

double Triangle(double phase) {
  if (phase < 0.25) return 4.0 * phase;
  if (phase < 0.75) return 2.0 - 4.0 * phase;
  return 4.0 * phase - 4.0;
}

inline double Tone(Waveform waveform, double phase, double dt, double duty = 0.5) {
  switch (waveform) {
    case Waveform::SINE: return std::sin(TWO_PI * phase);
    case Waveform::SQUARE: return Pulse(phase, dt, duty);
    case Waveform::TRIANGLE: return Triangle(phase);
    case Waveform::SAW: return Saw(phase, dt);
    case Waveform::NOISE: return 0.0;  // drawn by the caller
  }
  return 0.0;
}

int16_t ToPcm(double v) { return int16_t(std::lrint(std::clamp(v, -1.0, 1.0) * 32767.0)); }

// A non-finite or non-positive value from a hand-made clip falls back to a safe one.
float Sane(float value, float fallback, float lo, float hi) {
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, lo, hi);
}

// ---- Music ----------------------------------------------------------------------------------

constexpr int STEPS_PER_BAR = 8;  // eighth notes
constexpr int BARS = 8;
constexpr std::array<int, 7> MAJOR = {0, 2, 4, 5, 7, 9, 11};

struct TrackRecipe {
  int bpm;
  int rootMidi;                     // the tonic of the melody's octave
  std::array<int, 4> progression;   // chord roots as scale degrees, one bar each, played twice
  Waveform melodyWave;
  double melodyDuty;
  Waveform bassWave;
  double bassDuty;
  int bassPattern;
  bool arpeggio;                    // a quiet sixteenth-note run through the chord
  int drumPattern;
  uint64_t seed;                    // the melody's choices
};

constexpr std::array<TrackRecipe, ClipSynth::MUSIC_TRACK_COUNT> TRACKS = {{
    {132, 72, {0, 4, 5, 3}, Waveform::SQUARE, 0.5, Waveform::TRIANGLE, 0.5, 0, false, 0, 11},
    {144, 67, {0, 3, 4, 3}, Waveform::SQUARE, 0.25, Waveform::SQUARE, 0.5, 1, true, 1, 23},
    {120, 65, {0, 5, 3, 4}, Waveform::TRIANGLE, 0.5, Waveform::SQUARE, 0.25, 2, true, 2, 37},
    {150, 74, {0, 3, 0, 4}, Waveform::SQUARE, 0.25, Waveform::TRIANGLE, 0.5, 1, false, 0, 53},
}};

struct BassNote {
  int step;
  int length;
  int offset;  // scale degrees above the chord root
};
const std::array<std::vector<BassNote>, 3> BASS_PATTERNS = {{
    {{0, 1, 0}, {1, 1, 0}, {2, 1, 7}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 7}, {7, 1, 0}},
    {{0, 2, 0}, {2, 1, 4}, {3, 1, 7}, {4, 2, 0}, {6, 1, 4}, {7, 1, 7}},
    {{0, 2, 0}, {2, 2, 2}, {4, 2, 4}, {6, 2, 7}},
}};

struct DrumPattern {
  std::string_view kick, snare, hat;
};
constexpr std::array<DrumPattern, 3> DRUMS = {{
    {"x...x...", "..x...x.", "xxxxxxxx"},
    {"x.x.x.x.", "..x...x.", ".x.x.x.x"},
    {"x..x.x..", "..x...x.", "xxxxxxxx"},
}};
constexpr std::string_view FILL_SNARE = "..x.xxxx";  // the last bar leads back into the loop

// Melody rhythms of one bar in eighths; a negative entry is a rest of that many eighths.
const std::array<std::vector<int>, 9> RHYTHMS = {{
    {2, 2, 2, 2},
    {1, 1, 2, 1, 1, 2},
    {2, 1, 1, 2, 2},
    {3, 1, 2, 2},
    {1, 1, 1, 1, 2, 2},
    {2, 2, 1, 1, 2},
    {3, 3, 2},
    {-1, 1, 2, 2, 2},
    {2, -1, 1, 2, 2},
}};
const std::vector<int> CLOSING_RHYTHM = {2, 2, 4};

constexpr int MELODY_LOW = -2;  // scale degrees around the tonic
constexpr int MELODY_HIGH = 9;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int DegreeToMidi(int root, int degree) {
  int octave = FloorDiv(degree, 7);
  return root + 12 * octave + MAJOR[size_t(degree - 7 * octave)];
}

double MidiToHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct MelodyNote {
  int step;
  int length;
  int degree;
};

// A chord tone near the previous note, mostly the nearest so the tune moves smoothly.
int NearChordTone(Random& rng, int chord, int previous) {
  std::vector<int> tones;
  for (int octave = -2; octave <= 2; ++octave)
    for (int third : {0, 2, 4}) {
      int d = chord + third + 7 * octave;
      if (d >= MELODY_LOW && d <= MELODY_HIGH) tones.push_back(d);
    }
  std::sort(tones.begin(), tones.end(), [&](int a, int b) { return std::abs(a - previous) < std::abs(b - previous); });
  size_t pick = (tones.size() > 1 && rng.Value() < 0.3f) ? 1 : 0;
  return tones[pick];
}

std::vector<MelodyNote> ComposeBar(Random& rng, int bar, int chord, int& previous, bool closing) {
  const std::vector<int>& rhythm = closing ? CLOSING_RHYTHM : RHYTHMS[size_t(rng.Range(0, int(RHYTHMS.size())))];
  std::vector<MelodyNote> notes;
  int pos = 0;
  for (size_t k = 0; k < rhythm.size(); ++k) {
    int length = rhythm[k];
    if (length < 0) {
      pos -= length;
      continue;
    }
    int degree;
    bool last = k + 1 == rhythm.size();
    if (closing && last) {
      degree = previous >= 4 ? 7 : 0;  // home to the tonic
    } else if (notes.empty()) {
      degree = NearChordTone(rng, chord, previous);
    } else {
      static constexpr int STEPS[] = {-2, -1, -1, 1, 1, 2};
      degree = previous + STEPS[rng.Range(0, 6)];
      if (degree > MELODY_HIGH) degree = 2 * MELODY_HIGH - degree;
      if (degree < MELODY_LOW) degree = 2 * MELODY_LOW - degree;
    }
    notes.push_back({bar * STEPS_PER_BAR + pos, length, degree});
    previous = degree;
    pos += length;
  }
  return notes;
}

// An A A' shape: four bars, the first two again, and two new closing bars that end on the tonic.
std::vector<MelodyNote> ComposeMelody(const TrackRecipe& recipe) {
  Random rng(recipe.seed);
  std::vector<MelodyNote> melody;
  int previous = 0;
  std::array<std::vector<MelodyNote>, BARS> bars;
  for (int bar = 0; bar < BARS; ++bar) {
    int chord = recipe.progression[size_t(bar % 4)];
    if (bar == 4 || bar == 5) {
      for (MelodyNote n : bars[size_t(bar - 4)]) {
        n.step += 4 * STEPS_PER_BAR;
        bars[size_t(bar)].push_back(n);
      }
      previous = bars[size_t(bar)].back().degree;
    } else {
      bars[size_t(bar)] = ComposeBar(rng, bar, chord, previous, bar == BARS - 1);
    }
    melody.insert(melody.end(), bars[size_t(bar)].begin(), bars[size_t(bar)].end());
  }
  return melody;
}

// Mixes into a circular buffer, so anything that would ring past the end continues at the start
// and the loop stays seamless.
class LoopMix {
 public:
  LoopMix(int sampleRate, size_t length) : rate_(sampleRate), mix_(length, 0.0f) {}

  void AddTone(size_t start, size_t length, double hz, double amp, Waveform wave, double duty, double decayPerSecond) {
    const double attackRate = 1.0 / (0.004 * rate_);
    const double releaseRate = 1.0 / std::min(0.025 * rate_, length / 3.0);
    const double dt = std::min(hz / rate_, 0.49);
    const double decayStep = std::exp(-decayPerSecond / rate_);
    double decay = amp;
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i) {
      double env = std::min(1.0, i * attackRate) * std::min(1.0, double(length - 1 - i) * releaseRate);
      Add(start + i, decay * env * Tone(wave, phase, dt, duty));
      decay *= decayStep;
      phase += dt;
      if (phase >= 1.0) phase -= 1.0;
    }
  }

  void AddKick(size_t start, double amp) {
    size_t length = size_t(0.18 * rate_);
    Decay shape(rate_, length, 18.0);
    // The thump: a sine falling quickly from 155 Hz to 45 Hz.
    const double dropStep = std::exp(-30.0 / rate_);
    double drop = 110.0;
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i) {
      Add(start + i, amp * shape.Next(i) * std::sin(TWO_PI * phase));
      phase = Frac(phase + (45.0 + drop) / rate_);
      drop *= dropStep;
    }
  }

  void AddSnare(size_t start, double amp, Random& noise) {
    size_t length = size_t(0.14 * rate_);
    Decay shape(rate_, length, 25.0);
    const double bodyStep = std::exp(-40.0 / rate_);
    double body = 0.5;  // a short 190 Hz tone under the rattle
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i) {
      Add(start + i, amp * shape.Next(i) * (noise.Range(-1.0f, 1.0f) + body * Triangle(phase)));
      phase = Frac(phase + 190.0 / rate_);
      body *= bodyStep;
    }
  }

  void AddHat(size_t start, double amp, Random& noise) {
    size_t length = size_t(0.04 * rate_);
    Decay shape(rate_, length, 90.0);
    double last = 0.0;
    for (size_t i = 0; i < length; ++i) {
      double white = noise.Range(-1.0f, 1.0f);
      // The difference of successive values keeps only the hiss at the top.
      Add(start + i, amp * shape.Next(i) * 0.5 * (white - last));
      last = white;
    }
  }

  std::vector<int16_t> Normalised(float peakShare) const {
    float peak = 0.0f;
    for (float v : mix_) peak = std::max(peak, std::abs(v));
    double scale = peak > 0.0f ? peakShare / peak : 0.0;
    std::vector<int16_t> out(mix_.size());
    for (size_t i = 0; i < mix_.size(); ++i) out[i] = ToPcm(mix_[i] * scale);
    return out;
  }

 private:
  // Sounds are shorter than the loop, so an index wraps at most once.
  void Add(size_t index, double value) {
    if (index >= mix_.size()) index -= mix_.size();
    mix_[index] += float(value);
  }

  // A percussive envelope: 1 ms in, exponential decay, and a short ramp to exactly zero at the end.
  class Decay {
   public:
    Decay(int rate, size_t length, double perSecond)
        : in_(0.001 * rate), out_(0.005 * rate), length_(length), step_(std::exp(-perSecond / rate)) {}
    // For i = 0, 1, 2, ... in turn.
    double Next(size_t i) {
      double v = level_ * std::min(1.0, i / in_) * std::min(1.0, double(length_ - 1 - i) / out_);
      level_ *= step_;
      return v;
    }

   private:
    double in_, out_;
    size_t length_;
    double step_;
    double level_ = 1.0;
  };

  int rate_;
  std::vector<float> mix_;
};

}  // namespace

ClipSynth::ClipSynth(int sampleRate) : sampleRate_(std::clamp(sampleRate, 8000, 192000)) {}

int ClipSynth::SampleCount(const SoundClip& clip) const {
  float length = Sane(clip.length, 0.0f, 0.0f, MAX_CLIP_SECONDS);
  return std::max(2, int(std::lround(double(length) * sampleRate_)));
}

std::vector<int16_t> ClipSynth::Render(const SoundClip& clip, uint64_t seed) const {
  return Render(clip, clip.volume, seed);
}

std::vector<int16_t> ClipSynth::Render(const SoundClip& clip, float gain, uint64_t seed) const {
  const int n = SampleCount(clip);
  const double rate = sampleRate_;
  const float nyquist = 0.5f * float(sampleRate_);
  gain = Sane(gain, 0.0f, 0.0f, 1.0f);
  const double f0 = Sane(clip.frequency, 440.0f, 1.0f, nyquist);
  const double f1 = Sane(clip.sweepTo, float(f0), 1.0f, nyquist);

  std::vector<float> notes;
  for (float factor : clip.arpeggio) notes.push_back(Sane(factor, 1.0f, 0.01f, 100.0f));
  if (notes.empty()) notes.push_back(1.0f);
  const int noteCount = std::min(int(notes.size()), n / 2);

  // Ramps never shorter than the click floor; scaled down together when they would overlap.
  double attack = std::max(double(Sane(clip.attack, 0.0f, 0.0f, MAX_CLIP_SECONDS)), double(MIN_RAMP_SECONDS)) * rate;
  double release = std::max(double(Sane(clip.release, 0.0f, 0.0f, MAX_CLIP_SECONDS)), double(MIN_RAMP_SECONDS)) * rate;
  if (attack + release > n - 1) {
    double shrink = (n - 1) / (attack + release);
    attack *= shrink;
    release *= shrink;
  }
  attack = std::max(attack, 1.0);
  release = std::max(release, 1.0);

  // Each glide step multiplies the frequency by the same factor: a steady slide in pitch.
  const double glideStep = std::pow(f1 / f0, 1.0 / (n - 1));
  double glide = f0;
  Random noise(seed);
  double noiseValue = noise.Range(-1.0f, 1.0f);
  double phase = 0.0;

  std::vector<int16_t> out(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    int note = std::min(noteCount - 1, int(int64_t(i) * noteCount / n));
    double hz = std::min(glide * notes[size_t(note)], double(nyquist));
    double dt = hz / rate;

    double value;
    if (clip.waveform == Waveform::NOISE) {
      value = noiseValue;
    } else {
      value = Tone(clip.waveform, phase, dt);
    }
    phase += dt;
    if (phase >= 1.0) {
      phase -= std::floor(phase);
      // Noise holds each random value for one period of its frequency.
      if (clip.waveform == Waveform::NOISE) noiseValue = noise.Range(-1.0f, 1.0f);
    }
    glide *= glideStep;

    double env = std::min(1.0, i / attack);
    double toEnd = (n - 1 - i) / release;
    if (toEnd < 1.0) env *= toEnd * toEnd;
    if (noteCount > 1) {
      // A short dip between notes so each note of a jingle is heard as its own.
      int noteStart = int(int64_t(note) * n / noteCount);
      int noteEnd = int(int64_t(note + 1) * n / noteCount);
      double ramp = std::max(1.0, std::min(0.004 * rate, (noteEnd - noteStart) / 4.0));
      if (note > 0) env *= std::min(1.0, (i - noteStart) / ramp);
      if (note < noteCount - 1) env *= std::min(1.0, (noteEnd - 1 - i) / ramp);
    }
    out[size_t(i)] = ToPcm(value * env * gain);
  }
  return out;
}

std::vector<int16_t> ClipSynth::RenderMusic(int track) const {
  if (track < 0 || track >= MUSIC_TRACK_COUNT) return {};
  const TrackRecipe& recipe = TRACKS[size_t(track)];
  const size_t step = size_t(std::lround(sampleRate_ * 30.0 / recipe.bpm));  // one eighth note
  LoopMix mix(sampleRate_, step * STEPS_PER_BAR * BARS);

  for (const MelodyNote& note : ComposeMelody(recipe)) {
    double amp = recipe.melodyWave == Waveform::TRIANGLE ? 0.34 : 0.22;
    mix.AddTone(size_t(note.step) * step, size_t(note.length * 0.85 * step),
                MidiToHz(DegreeToMidi(recipe.rootMidi, note.degree)), amp, recipe.melodyWave, recipe.melodyDuty, 1.5);
  }

  Random noise(recipe.seed + 1);
  for (int bar = 0; bar < BARS; ++bar) {
    const int chord = recipe.progression[size_t(bar % 4)];
    const size_t barStart = size_t(bar) * STEPS_PER_BAR * step;

    double bassAmp = recipe.bassWave == Waveform::TRIANGLE ? 0.4 : 0.2;
    for (const BassNote& b : BASS_PATTERNS[size_t(recipe.bassPattern)]) {
      int midi = DegreeToMidi(recipe.rootMidi, chord + b.offset) - 24;
      mix.AddTone(barStart + size_t(b.step) * step, size_t(b.length * 0.8 * step), MidiToHz(midi), bassAmp,
                  recipe.bassWave, recipe.bassDuty, 3.0);
    }

    if (recipe.arpeggio) {
      static constexpr int ARP[] = {0, 2, 4, 7};
      for (int k = 0; k < 2 * STEPS_PER_BAR; ++k) {
        int midi = DegreeToMidi(recipe.rootMidi, chord + ARP[k % 4]);
        mix.AddTone(barStart + size_t(k) * step / 2, size_t(0.7 * step / 2), MidiToHz(midi), 0.06, Waveform::SQUARE,
                    0.125, 4.0);
      }
    }

    const DrumPattern& drums = DRUMS[size_t(recipe.drumPattern)];
    std::string_view snare = bar == BARS - 1 ? FILL_SNARE : drums.snare;
    for (size_t s = 0; s < STEPS_PER_BAR; ++s) {
      size_t at = barStart + s * step;
      if (drums.kick[s] == 'x') mix.AddKick(at, 0.55);
      if (snare[s] == 'x') mix.AddSnare(at, 0.22, noise);
      if (drums.hat[s] == 'x') mix.AddHat(at, s % 2 == 1 ? 0.12 : 0.07, noise);
    }
  }
  return mix.Normalised(MUSIC_PEAK);
}
