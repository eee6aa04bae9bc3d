// Start-up cost of the synthesised sound: every effect slot of assets/audio.json, each music track,
// all of it together, and the whole OpenAL output's creation (synthesis plus upload) on the null
// device. Everything is rendered once before the first frame, so this is added to the launch time;
// target: the full start-up below 300 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/audio/AudioSettings.h"
#include "platform/audio/ClipSynth.h"
#include "platform/audio/openal/OpenAlAudio.h"
#include "platform/core/Log.h"

namespace {

bool LoadShipped(AudioSettings& settings, benchmark::State& state) {
  std::string error;
  if (LoadAudioSettings(std::string(SQUISH_RUN_ASSETS) + "/audio.json", settings, error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

size_t RenderSlots(const ClipSynth& synth, const AudioSettings& settings) {
  size_t samples = 0;
  uint64_t seed = 1;
  for (const auto& [slot, clip] : settings.slots) samples += synth.Render(clip, 1.0f, seed++).size();
  return samples;
}

void BM_RenderAllSlots(benchmark::State& state) {
  AudioSettings settings;
  if (!LoadShipped(settings, state)) return;
  ClipSynth synth;
  size_t samples = 0;
  for (auto _ : state) samples = RenderSlots(synth, settings);
  state.counters["samples"] = double(samples);
}
BENCHMARK(BM_RenderAllSlots)->Unit(benchmark::kMillisecond);

void BM_RenderMusicTrack(benchmark::State& state) {
  ClipSynth synth;
  size_t samples = 0;
  for (auto _ : state) samples = synth.RenderMusic(int(state.range(0))).size();
  state.counters["seconds"] = double(samples) / synth.sampleRate();
}
BENCHMARK(BM_RenderMusicTrack)->DenseRange(0, ClipSynth::MUSIC_TRACK_COUNT - 1)->Unit(benchmark::kMillisecond);

void BM_RenderEverything(benchmark::State& state) {
  AudioSettings settings;
  if (!LoadShipped(settings, state)) return;
  ClipSynth synth;
  for (auto _ : state) {
    size_t samples = RenderSlots(synth, settings);
    for (int track = 0; track < ClipSynth::MUSIC_TRACK_COUNT; ++track) samples += synth.RenderMusic(track).size();
    benchmark::DoNotOptimize(samples);
  }
}
BENCHMARK(BM_RenderEverything)->Unit(benchmark::kMillisecond);

void BM_OpenAlStartUp(benchmark::State& state) {
  AudioSettings settings;
  if (!LoadShipped(settings, state)) return;
  setenv("ALSOFT_DRIVERS", "null", 0);  // a sound card is not needed to measure this
  Log log;
  log.SetStderr(false);
  for (auto _ : state) {
    std::string error;
    auto audio = OpenAlAudio::Create(settings, log, error, 1);
    if (!audio) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}
BENCHMARK(BM_OpenAlStartUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
