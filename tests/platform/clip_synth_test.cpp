// Synthesised sound: the clip renderer and the music loops, and the OpenAL output driven on OpenAL
// Soft's null device (which mixes in real time without a sound card, so it runs on any machine).
#include <gtest/gtest.h>

#include <deque>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/AudioSettings.h"
#include "platform/audio/ClipSynth.h"
#include "platform/core/Log.h"
#if __has_include(<AL/al.h>)
#include "platform/audio/openal/OpenAlAudio.h"
// Set only where the OpenAL header is found; without it the tests of the output drop out and those
// of the renderer still run.
#define SR_TEST_OPENAL 1
#endif

namespace {

// Sample positions in these tests are worked out at this rate, so they fit clips from a ClipSynth
// made without a rate.
constexpr int RATE = ClipSynth::DEFAULT_SAMPLE_RATE;
// The largest value of a 16-bit sample; limits below are given as fractions of it.
constexpr double FULL = 32767.0;

// The defaults give short ramps, full volume and a single note, so a test names only what it is
// about.
SoundClip MakeClip(Waveform waveform, float frequency, float sweepTo, float length, float attack = 0.005f,
                   float release = 0.01f, float volume = 1.0f, std::vector<float> arpeggio = {}) {
  SoundClip clip;
  clip.waveform = waveform;
  clip.frequency = frequency;
  clip.sweepTo = sweepTo;
  clip.length = length;
  clip.attack = attack;
  clip.release = release;
  clip.volume = volume;
  clip.arpeggio = std::move(arpeggio);
  return clip;
}

// Turns a time into a sample index at RATE, cutting off any fraction. It does not fit clips
// rendered at another rate.
size_t At(double seconds) { return size_t(seconds * RATE); }

// Frequency from the sign changes of samples [from, to): two per period.
double EstimateHz(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  // Zero counts as positive, so a wave that touches zero on its way from minus to plus still
  // changes once.
  int changes = 0;
  for (size_t i = from + 1; i < to; ++i) changes += (pcm[i - 1] < 0) != (pcm[i] < 0);
  // For example 88 changes in 0.1 s are 44 periods, or 440 Hz. One change more or less over that
  // span shifts the result by 5 Hz, which is why the callers allow a tolerance.
  return changes / 2.0 / (double(to - from) / RATE);
}

// Widens each sample to int before taking the magnitude, because -32768 has no positive 16-bit
// counterpart. The end is cut to the clip's size, so the default covers the rest, and an empty
// range gives 0.
int Peak(const std::vector<int16_t>& pcm, size_t from = 0, size_t to = std::numeric_limits<size_t>::max()) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, pcm.size()); ++i) peak = std::max(peak, std::abs(int(pcm[i])));
  return peak;
}

AudioSettings ShippedSettings() {
  AudioSettings settings;
  std::string error;
  // A failed load is recorded as a test failure with its reason, but the settings are still
  // returned and the caller goes on.
  EXPECT_TRUE(LoadAudioSettings(std::string(SQUISH_RUN_ASSETS) + "/audio.json", settings, error)) << error;
  return settings;
}

TEST(ClipSynthTest, LengthInSamplesFollowsLengthAndRate) {
  struct Case {
    float length;
    int rate;
    int expected;
  };
  // The count is length times rate: 0.5 s at 8000 Hz gives 4000. As a float, 0.06 lies a hair
  // below its decimal value, about 2645.9999 samples at 44100 Hz, so the count must be rounded to
  // reach 2646. The least is two samples, one for each silent end.
  const Case cases[] = {
      {0.1f, 44100, 4410}, {0.06f, 44100, 2646}, {0.5f, 8000, 4000}, {0.64f, 48000, 30720},
      {0.0f, 44100, 2},     // degenerate: still a valid (silent) clip
      {-1.0f, 44100, 2},    // nonsense from a hand-made clip
      {1000.0f, 8000, 80000},  // capped at ten seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " s at " << c.rate << " Hz");
    ClipSynth synth(c.rate);
    SoundClip clip = MakeClip(Waveform::SINE, 440, 440, c.length, 0, 0);
    // SampleCount and Render must agree, since callers may size things by the first before they
    // have the second.
    EXPECT_EQ(synth.SampleCount(clip), c.expected);
    EXPECT_EQ(synth.Render(clip).size(), size_t(c.expected));
  }
  // Rates outside 8000 to 192000 Hz are brought to the nearer limit instead of being refused.
  EXPECT_EQ(ClipSynth(1000).sampleRate(), 8000);
  EXPECT_EQ(ClipSynth(1000000).sampleRate(), 192000);
}

TEST(ClipSynthTest, EnvelopeStartsAndEndsInSilence) {
  ClipSynth synth;
  // A bare square wave would begin at full level, so silent ends here prove the envelope and not
  // the shape of the wave. The fixed seed makes the noise the same on each run.
  for (Waveform waveform : {Waveform::SINE, Waveform::SQUARE, Waveform::TRIANGLE, Waveform::SAW, Waveform::NOISE}) {
    // Zero-length ramps get the click floor, so even they must start and end at zero.
    for (float ramp : {0.0f, 0.02f}) {
      SCOPED_TRACE(testing::Message() << WaveformName(waveform) << " ramps " << ramp);
      std::vector<int16_t> pcm = synth.Render(MakeClip(waveform, 440, 440, 0.2f, ramp, ramp), 3);
      // Must hold before the front, back and neighbour samples are read by index.
      ASSERT_EQ(pcm.size(), At(0.2));
      EXPECT_EQ(pcm.front(), 0);
      EXPECT_EQ(pcm.back(), 0);
      // The neighbours are only a little above silence: the level rises and falls, no jump.
      EXPECT_LT(std::abs(pcm[1]), 0.03 * FULL);
      EXPECT_LT(std::abs(pcm[pcm.size() - 2]), 0.03 * FULL);
      // From 0.05 to 0.15 s lies well clear of both ramps, the longer of which take 0.02 s at each
      // end of the 0.2 s clip.
      EXPECT_GT(Peak(pcm, At(0.05), At(0.15)), 0.8 * FULL) << "full level between the ramps";
      if (ramp > 0.0f) {
        // 2 ms are a tenth of the 20 ms attack, so a fifth of full level leaves room for the
        // curve's shape.
        EXPECT_LT(Peak(pcm, 0, At(0.002)), 0.2 * FULL) << "still rising early in the attack";
        // A straight fall would still be at a tenth of full level 2 ms before the end. The limit
        // of a twentieth therefore asks for a release that drops faster at first and flattens out.
        EXPECT_LT(Peak(pcm, pcm.size() - At(0.002)), 0.05 * FULL) << "nearly gone late in the release";
      }
    }
  }
}

TEST(ClipSynthTest, PitchGlidesFromFrequencyToSweepTo) {
  struct Case {
    Waveform waveform;
    float from;
    float to;
  };
  const Case cases[] = {
      {Waveform::SINE, 400, 1600}, {Waveform::SINE, 1600, 400}, {Waveform::TRIANGLE, 300, 900},
      {Waveform::SINE, 500, 500}, {Waveform::SAW, 220, 880},
  };
  ClipSynth synth;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << WaveformName(c.waveform) << " " << c.from << " -> " << c.to);
    std::vector<int16_t> pcm = synth.Render(MakeClip(c.waveform, c.from, c.to, 1.0f));
    // The glide is steady in pitch, so the average over each tenth is the frequency at its middle.
    double ratio = double(c.to) / c.from;
    double startHz = c.from * std::pow(ratio, 0.05);
    double endHz = c.from * std::pow(ratio, 0.95);
    EXPECT_NEAR(EstimateHz(pcm, 0, At(0.1)), startHz, 0.04 * startHz);
    EXPECT_NEAR(EstimateHz(pcm, At(0.9), pcm.size()), endHz, 0.04 * endHz);
  }
}

TEST(ClipSynthTest, ArpeggioPlaysEachNoteForAnEqualShare) {
  // Factors multiply the clip's frequency: 523 Hz becomes 523, 784.5, 1046 and 261.5 Hz, each for
  // 0.2 s of the 0.8 s.
  const std::vector<float> factors = {1.0f, 1.5f, 2.0f, 0.5f};
  ClipSynth synth;
  // 523 Hz: no whole number of periods per note, so the wave itself is not at zero at a boundary.
  std::vector<int16_t> pcm = synth.Render(MakeClip(Waveform::SINE, 523, 523, 0.8f, 0.005f, 0.01f, 1.0f, factors));
  ASSERT_EQ(pcm.size(), At(0.8));
  const size_t note = pcm.size() / factors.size();
  for (size_t k = 0; k < factors.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "note " << k);
    double expected = 523.0 * factors[k];
    // Leaves out a fifth of the note at either side, so the dips and the neighbouring pitches do
    // not disturb the count.
    EXPECT_NEAR(EstimateHz(pcm, k * note + note / 5, (k + 1) * note - note / 5), expected, 0.04 * expected);
    // Each note is articulated: the level dips to silence where one note hands over to the next.
    if (k > 0) {
      // Looks at the six samples around the boundary, three on each side.
      EXPECT_LT(Peak(pcm, k * note - 3, k * note + 3), 0.05 * FULL);
    }
    // Near full level in the middle, so the dips at the boundaries stay short.
    EXPECT_GT(Peak(pcm, k * note + note / 5, (k + 1) * note - note / 5), 0.9 * FULL);
  }
}

TEST(ClipSynthTest, NoiseIsReproducibleWithASeedAndFollowsItsRate) {
  ClipSynth synth;
  for (float rate : {200.0f, 2000.0f, 8000.0f}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz noise");
    SoundClip clip = MakeClip(Waveform::NOISE, rate, rate, 0.5f);
    // The seed alone decides the noise: the same one repeats it sample for sample, another gives a
    // different clip.
    std::vector<int16_t> first = synth.Render(clip, 42);
    EXPECT_EQ(synth.Render(clip, 42), first);
    EXPECT_NE(synth.Render(clip, 43), first);
    // Only half of full level is asked for, because the drawn values are random and need not reach
    // the limits.
    EXPECT_GT(Peak(first), 0.5 * FULL);
    // Between the ramps each drawn value is held for one period: count the changes.
    int changes = 0;
    // Skips the ramps, where the changing level would alter samples even while a value is held. At
    // 200 Hz the 0.3 s hold about 60 values, and the tolerance allows about three more or fewer.
    for (size_t i = At(0.1) + 1; i < At(0.4); ++i) changes += first[i] != first[i - 1];
    EXPECT_NEAR(changes / 0.3, rate, 0.05 * rate);
  }
}

TEST(ClipSynthTest, VolumeScalesEverySample) {
  ClipSynth synth;
  SoundClip clip = MakeClip(Waveform::TRIANGLE, 660, 990, 0.1f);
  std::vector<int16_t> full = synth.Render(clip);
  ASSERT_GT(Peak(full), 0.9 * FULL);
  for (float volume : {0.5f, 0.25f, 0.0f}) {
    SCOPED_TRACE(testing::Message() << "volume " << volume);
    clip.volume = volume;
    std::vector<int16_t> scaled = synth.Render(clip);
    ASSERT_EQ(scaled.size(), full.size());
    double worst = 0;
    // Both clips hold rounded samples. The full one is off by up to half a unit before scaling and
    // the scaled one by up to half again, so a difference of 1 is the most that rounding explains.
    for (size_t i = 0; i < full.size(); ++i) worst = std::max(worst, std::abs(scaled[i] - double(volume) * full[i]));
    EXPECT_LE(worst, 1.0);
    // An explicit gain stands in for the clip's volume.
    EXPECT_EQ(synth.Render(clip, 1.0f, 1), full);
  }
}

TEST(ClipSynthTest, HandMadeNonsenseStillGivesSilentEnds) {
  // NaN makes every ordered comparison false, so a plain check against a lower and an upper limit
  // lets it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    SoundClip clip;
  };
  // Each entry bends one setting out of its range: ramps of 1 s and 2 s in a clip of 0.05 s, or
  // seven notes in a clip of a ten-thousandth of a second. What is asked of them is the right size
  // and silent ends, not a particular sound.
  const Case cases[] = {
      {"NaN frequency", MakeClip(Waveform::SINE, nan, 440, 0.1f)},
      {"negative sweep", MakeClip(Waveform::SAW, 440, -5, 0.1f)},
      {"above the top of the band", MakeClip(Waveform::SQUARE, 90000, 90000, 0.1f)},
      {"ramps longer than the clip", MakeClip(Waveform::TRIANGLE, 440, 440, 0.05f, 1.0f, 2.0f)},
      {"NaN ramps", MakeClip(Waveform::NOISE, 440, 440, 0.05f, nan, nan)},
      {"zero factor in the arpeggio", MakeClip(Waveform::SINE, 440, 440, 0.1f, 0.005f, 0.01f, 1.0f, {1, 0, nan})},
      {"more notes than samples", MakeClip(Waveform::SINE, 440, 440, 0.0001f, 0, 0, 1.0f, {1, 2, 3, 4, 5, 6, 7})},
      {"volume above one", MakeClip(Waveform::SINE, 440, 440, 0.1f, 0.005f, 0.01f, 7.0f)},
  };
  ClipSynth synth;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> pcm = synth.Render(c.clip);
    ASSERT_EQ(pcm.size(), size_t(synth.SampleCount(c.clip)));
    EXPECT_EQ(pcm.front(), 0);
    EXPECT_EQ(pcm.back(), 0);
  }
}

TEST(ClipSynthTest, ShippedSlotsRenderAudibleUnclippedClips) {
  AudioSettings settings = ShippedSettings();
  ClipSynth synth;
  for (std::string_view name : AudioSettings::SLOT_NAMES) {
    SCOPED_TRACE(std::string(name));
    const SoundClip* clip = settings.Find(name);
    // Stops this test if a slot is absent, because the pointer is used right after.
    ASSERT_NE(clip, nullptr);
    std::vector<int16_t> pcm = synth.Render(*clip);
    ASSERT_EQ(pcm.size(), size_t(synth.SampleCount(*clip)));
    EXPECT_EQ(pcm.front(), 0);
    EXPECT_EQ(pcm.back(), 0);
    int peak = Peak(pcm);
    // The limits scale with the clip's own volume, so a quiet slot is not taken for a silent one.
    // The extra unit in the upper limit allows for rounding.
    EXPECT_GT(peak, 0.5 * clip->volume * FULL) << "audible at its volume";
    EXPECT_LE(peak, clip->volume * FULL + 1) << "never louder than its volume, so never clipped";
  }
}

TEST(ClipSynthTest, MusicTracksAreDistinctSeamlessLoops) {
  ClipSynth synth;
  std::vector<std::vector<int16_t>> tracks;
  for (int track = 0; track < ClipSynth::MUSIC_TRACK_COUNT; ++track) {
    SCOPED_TRACE(testing::Message() << "track " << track);
    std::vector<int16_t> pcm = synth.RenderMusic(track);
    double seconds = double(pcm.size()) / RATE;
    EXPECT_GE(seconds, 3.0);
    EXPECT_LE(seconds, 20.0);
    // The checks that follow read the first and last sample, which an empty track does not have.
    ASSERT_FALSE(pcm.empty());
    // Played back to back the end runs into the start: both must be (nearly) silent, or a click.
    EXPECT_LT(std::abs(pcm.front()), 0.01 * FULL);
    EXPECT_LT(std::abs(pcm.back()), 0.01 * FULL);
    // The step from the last sample back to the first is what is heard at the seam when the track
    // repeats.
    EXPECT_LT(std::abs(pcm.back() - pcm.front()), 0.01 * FULL);
    // The loudest sample of each track lands on the same fraction of full level, give or take two
    // units, so no track is louder at its peak than another.
    EXPECT_NEAR(Peak(pcm), ClipSynth::MUSIC_PEAK * FULL, 2.0);
    // Something plays in every second, not a few notes and silence.
    for (double t = 0.0; t + 1.0 < seconds; t += 1.0)
      EXPECT_GT(Peak(pcm, At(t), At(t + 1.0)), 0.1 * FULL) << "second " << t;
    // Compares with the tracks rendered so far, which covers each pair once. The new track is
    // moved into the list afterwards, because the move empties it.
    for (const auto& other : tracks) EXPECT_NE(pcm, other);
    tracks.push_back(std::move(pcm));
  }
  EXPECT_EQ(synth.RenderMusic(0), tracks[0]) << "the same every start-up";
  // An index on either side of the valid range gives an empty track.
  EXPECT_TRUE(synth.RenderMusic(-1).empty());
  EXPECT_TRUE(synth.RenderMusic(ClipSynth::MUSIC_TRACK_COUNT).empty());
}

#ifdef SR_TEST_OPENAL

// The null device needs no sound card; it is chosen before OpenAL first opens anything.
std::unique_ptr<OpenAlAudio> OpenNullDevice(const AudioSettings& settings, Log& log, std::string& error) {
  // Replaces any value already set in the environment, so the tests do not reach for a real sound
  // card.
  setenv("ALSOFT_DRIVERS", "null", 1);
  log.SetStderr(false);
  log.SetCapture(true);
  return OpenAlAudio::Create(settings, log, error, 7);
}

// Pitch 0.05 stretches every clip twenty times, so nothing ends while a test looks at it.
constexpr float SLOW = 0.05f;

TEST(OpenAlAudioTest, PlaysEverySlotWithItsGainAndPitch) {
  AudioSettings settings = ShippedSettings();
  Log log;
  std::string error;
  auto audio = OpenNullDevice(settings, log, error);
  // No device means the library here lacks the null back end, so the test is skipped and not
  // failed.
  if (!audio) GTEST_SKIP() << error;
  EXPECT_TRUE(log.Contains("10 clips and 4 music tracks")) << "start-up reported";
  EXPECT_EQ(audio->GetSoundVolume(), 1.0f);
  EXPECT_EQ(audio->GetMusicVolume(), 1.0f);

  for (std::string_view name : AudioSettings::SLOT_NAMES) audio->Play(std::string(name), 0.8f, SLOW);
  auto active = audio->ActiveSounds();
  ASSERT_EQ(active.size(), AudioSettings::SLOT_NAMES.size());
  for (const auto& sound : active) {
    SCOPED_TRACE(sound.slot);
    // A sound's gain is the volume given to Play times the volume of its clip in the settings.
    EXPECT_NEAR(sound.gain, 0.8f * settings.Find(sound.slot)->volume, 1e-5);
    EXPECT_NEAR(sound.pitch, SLOW, 1e-6);
  }

  // The sound volume reaches the effects already sounding.
  audio->SetSoundVolume(0.5f);
  EXPECT_EQ(audio->GetSoundVolume(), 0.5f);
  for (const auto& sound : audio->ActiveSounds())
    EXPECT_NEAR(sound.gain, 0.5f * 0.8f * settings.Find(sound.slot)->volume, 1e-5) << sound.slot;
  // A slow gem is already sounding, so the loop below tells the new one apart by its pitch. Its
  // gain shows that the sound volume also applies to effects started after the change.
  audio->Play("gem", 1.0f, 1.2f);
  bool gemFound = false;
  for (const auto& sound : audio->ActiveSounds())
    if (sound.slot == "gem" && std::abs(sound.pitch - 1.2f) < 1e-6) {
      gemFound = true;
      EXPECT_NEAR(sound.gain, 0.5f * settings.Find("gem")->volume, 1e-5);
    }
  EXPECT_TRUE(gemFound);
}

TEST(OpenAlAudioTest, IgnoresUnknownSlotsAndSilentCalls) {
  AudioSettings settings = ShippedSettings();
  Log log;
  std::string error;
  auto audio = OpenNullDevice(settings, log, error);
  if (!audio) GTEST_SKIP() << error;
  // Drops the start-up report, so the count below covers only what the Play calls log.
  log.ClearCaptured();
  audio->Play("trumpet");
  audio->Play("trumpet");
  // A volume of zero, below zero or NaN starts nothing, and since one message in total is
  // expected, it is not logged either.
  audio->Play("gem", 0.0f);
  audio->Play("gem", -1.0f);
  audio->Play("gem", std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(audio->ActiveSounds().empty());
  ASSERT_EQ(log.captured().size(), 1u) << "one warning per unknown name, not one per call";
  EXPECT_TRUE(log.Contains("\"trumpet\""));
  // Pitch outside the usable range is kept within it rather than handed to the device.
  audio->Play("finish", 1.0f, 0.0f);
  audio->Play("finish", 1.0f, 100.0f);
  auto active = audio->ActiveSounds();
  // Asks for one sound at least and not two, because the one with the high pitch may be over
  // before the list is read.
  ASSERT_GE(active.size(), 1u);
  EXPECT_NEAR(active[0].pitch, 0.05f, 1e-6);
}

TEST(OpenAlAudioTest, BusySourcesGiveWayOldestFirst) {
  AudioSettings settings = ShippedSettings();
  Log log;
  std::string error;
  auto audio = OpenNullDevice(settings, log, error);
  if (!audio) GTEST_SKIP() << error;
  // Started first, so it is the oldest. The explosions fill the remaining sources, and the gem
  // then asks for one more than there are.
  audio->Play("finish", 1.0f, SLOW);
  for (int i = 0; i < OpenAlAudio::SOURCE_COUNT - 1; ++i) audio->Play("explosion", 1.0f, SLOW);
  audio->Play("gem", 1.0f, SLOW);
  std::map<std::string, int> counts;
  for (const auto& sound : audio->ActiveSounds()) ++counts[sound.slot];
  // Reading a missing key from the map inserts 0, so a slot that is no longer sounding compares as
  // zero.
  EXPECT_EQ(counts["gem"], 1) << "the newest sound is always heard";
  EXPECT_EQ(counts["explosion"], OpenAlAudio::SOURCE_COUNT - 1);
  EXPECT_EQ(counts["finish"], 0) << "the oldest gave way";
}

TEST(OpenAlAudioTest, MusicQueuesTracksAndFollowsTheVolume) {
  AudioSettings settings = ShippedSettings();
  Log log;
  std::string error;
  auto audio = OpenNullDevice(settings, log, error);
  if (!audio) GTEST_SKIP() << error;
  EXPECT_FALSE(audio->musicPlaying());
  audio->PlayRandomMusic();
  EXPECT_TRUE(audio->musicPlaying());
  // A reference to the live queue: the size check after Update sees its current contents, not a
  // copy.
  const auto& queue = audio->queuedTracks();
  // Must hold before the entries are read by index, up to the one that follows the repeats.
  ASSERT_EQ(queue.size(), size_t(OpenAlAudio::MUSIC_QUEUE));
  // A track loops MUSIC_REPEATS times, then another one follows.
  for (int i = 1; i < OpenAlAudio::MUSIC_REPEATS; ++i) EXPECT_EQ(queue[size_t(i)], queue[0]);
  EXPECT_NE(queue[OpenAlAudio::MUSIC_REPEATS], queue[0]);
  for (int track : queue) EXPECT_TRUE(track >= 0 && track < ClipSynth::MUSIC_TRACK_COUNT);
  // Tops up the queue where needed; its length has to be the same afterwards.
  audio->Update();
  EXPECT_TRUE(audio->musicPlaying());
  EXPECT_EQ(queue.size(), size_t(OpenAlAudio::MUSIC_QUEUE));

  struct VolumeCase {
    float set;
    float expected;
  };
  // Values are kept within 0 to 1, so 2 becomes 1 and -1 becomes 0, and NaN counts as silence. The
  // getter and the gain of the source are both checked, since one could change without the other.
  const VolumeCase volumes[] = {{0.25f, 0.25f}, {2.0f, 1.0f}, {-1.0f, 0.0f},
                                {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.0f, 1.0f}};
  for (const VolumeCase& v : volumes) {
    SCOPED_TRACE(testing::Message() << "music volume " << v.set);
    audio->SetMusicVolume(v.set);
    EXPECT_EQ(audio->GetMusicVolume(), v.expected);
    EXPECT_NEAR(audio->MusicSourceGain(), v.expected, 1e-6);
  }

  audio->StopMusic();
  EXPECT_FALSE(audio->musicPlaying());
  EXPECT_TRUE(audio->queuedTracks().empty());
  // Update must not take an empty queue for one to be filled again once the music was stopped.
  audio->Update();
  EXPECT_FALSE(audio->musicPlaying()) << "stopped music stays stopped";

  // Every track comes up as a first choice sooner or later.
  std::vector<int> picked(ClipSynth::MUSIC_TRACK_COUNT, 0);
  // Each call starts over with a new first track, even while music plays. With four tracks and
  // even, independent picks, the chance that a given one is missing after 60 is about 3 in 100
  // million.
  for (int i = 0; i < 60; ++i) {
    audio->PlayRandomMusic();
    ++picked[size_t(audio->queuedTracks().front())];
  }
  for (int track = 0; track < ClipSynth::MUSIC_TRACK_COUNT; ++track) EXPECT_GT(picked[size_t(track)], 0) << track;
  EXPECT_TRUE(audio->musicPlaying());
}

TEST(OpenAlAudioTest, PausedOutputDropsEffectsAndHoldsTheMusicInPlace) {
  AudioSettings settings = ShippedSettings();
  Log log;
  std::string error;
  auto audio = OpenNullDevice(settings, log, error);
  if (!audio) GTEST_SKIP() << error;

  // Music asked for while paused waits; effects asked for are gone for good.
  audio->SetPaused(true);
  audio->PlayRandomMusic();
  audio->Play("gem", 1.0f, SLOW);
  audio->Update();
  EXPECT_FALSE(audio->musicPlaying());
  // The tracks are already queued while paused, so ending the pause only has to start them.
  EXPECT_EQ(audio->queuedTracks().size(), size_t(OpenAlAudio::MUSIC_QUEUE)) << "ready to start";
  EXPECT_TRUE(audio->ActiveSounds().empty());
  audio->SetPaused(false);
  EXPECT_TRUE(audio->musicPlaying());
  EXPECT_TRUE(audio->ActiveSounds().empty()) << "nothing due before plays late";

  // Paused mid-play: effects stop, the music holds its queue and goes on.
  audio->Play("explosion", 1.0f, SLOW);
  ASSERT_EQ(audio->ActiveSounds().size(), 1u);
  // Copied, not referenced, so that it can be compared with the queue as it stands after the
  // pause.
  const std::deque<int> queue = audio->queuedTracks();
  audio->SetPaused(true);
  audio->Update();
  EXPECT_TRUE(audio->ActiveSounds().empty());
  EXPECT_FALSE(audio->musicPlaying());
  EXPECT_EQ(audio->queuedTracks(), queue);
  audio->SetPaused(false);
  EXPECT_TRUE(audio->musicPlaying());
  EXPECT_EQ(audio->queuedTracks(), queue) << "the same track goes on";
  EXPECT_TRUE(audio->ActiveSounds().empty()) << "a stopped effect stays stopped";
}

TEST(OpenAlAudioTest, ClosesCleanlyAndOpensAgain) {
  AudioSettings settings = ShippedSettings();
  Log log;
  std::string error;
  auto audio = OpenNullDevice(settings, log, error);
  if (!audio) GTEST_SKIP() << error;
  audio->Play("explosion");
  audio->PlayRandomMusic();
  std::string secondError;
  // While the first output is open, another gets null and a reason, and nothing is thrown.
  EXPECT_EQ(OpenAlAudio::Create(settings, log, secondError), nullptr) << "one output at a time";
  EXPECT_NE(secondError.find("already open"), std::string::npos) << secondError;
  audio.reset();  // with a sound and the music still playing
  std::unique_ptr<AudioService> again = CreateOpenAlAudio(settings, log, error);
  // A device was available a moment ago, so null here is a failure and no reason to skip.
  ASSERT_NE(again, nullptr) << error;
  again->Play("gem");
  again->PlayRandomMusic();
}

TEST(OpenAlAudioDeathTest, WithoutADeviceTheFactoryGivesNullAndAReason) {
  // A fresh process, so OpenAL has not yet chosen its back end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test again from its start in a new process, so the settings are
  // loaded there too.
  AudioSettings settings = ShippedSettings();
  // The statement runs in the child process, so its result comes back as the exit code: 0 only if
  // the factory gave null and the expected reason.
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        Log log;
        log.SetStderr(false);
        std::string error;
        auto audio = CreateOpenAlAudio(settings, log, error);
        std::exit(audio == nullptr && error.find("no OpenAL output device") != std::string::npos ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
