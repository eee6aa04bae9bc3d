/*
 * Turns JSON text into an AudioSettings value, stopping at the first problem. LoadAudioSettings
 * reads the file and hands its text to ParseAudioSettings, which checks the slot names, runs
 * ReadClip on each slot and then reads the two vibration lengths. One JsonCheck is passed through
 * all these steps and holds the message that ends up in the caller's error string. The result is
 * built in a local value and moved to the caller only at the end.
 */
#include "platform/audio/AudioSettings.h"

#include "platform/core/JsonCheck.h"

namespace {

// Read in both directions: ReadClip goes from name to value, WaveformName from value to name.
// WaveformName returns data() as a C string, which works only because each view covers a whole
// string literal with its terminating zero.
constexpr std::array<std::pair<std::string_view, Waveform>, 5> WAVEFORMS = {{{"sine", Waveform::SINE},
                                                                            {"square", Waveform::SQUARE},
                                                                            {"triangle", Waveform::TRIANGLE},
                                                                            {"saw", Waveform::SAW},
                                                                            {"noise", Waveform::NOISE}}};

bool ReadClip(JsonCheck& check, const nlohmann::json& j, const std::string& path, SoundClip& clip) {
  if (!check.IsObject(j, path)) return false;
  if (!check.OnlyKeys(j, path, {"waveform", "frequency", "sweepTo", "length", "attack", "release", "volume", "arpeggio"}))
    return false;
  std::string waveform;
  if (!check.String(j, path, "waveform", waveform)) return false;
  bool found = false;
  for (auto [name, value] : WAVEFORMS) {
    if (name == waveform) {
      clip.waveform = value;
      found = true;
    }
  }
  if (!found)
    return check.Fail(JsonCheck::Join(path, "waveform"),
                      "\"" + CutValue(waveform) + "\" is not one of sine, square, triangle, saw, noise");
  if (!check.Float(j, path, "frequency", clip.frequency, 20.0f, 20000.0f)) return false;
  // Must follow the read of frequency: a clip at 880 Hz without sweepTo then stays at 880, where
  // the struct's default would make it glide down to 440.
  clip.sweepTo = clip.frequency;
  if (!check.Float(j, path, "sweepTo", clip.sweepTo, 20.0f, 20000.0f, false)) return false;
  if (!check.Float(j, path, "length", clip.length, 0.01f, 5.0f)) return false;
  if (!check.Float(j, path, "attack", clip.attack, 0.0f, 5.0f, false)) return false;
  if (!check.Float(j, path, "release", clip.release, 0.0f, 5.0f, false)) return false;
  // Defaults count here too: a clip of length 0.04 that gives neither ramp has 0.005 + 0.05 =
  // 0.055 seconds of them and is rejected.
  if (clip.attack + clip.release > clip.length)
    return check.Fail(JsonCheck::Join(path, "release"), "attack and release together are longer than length");
  if (!check.Float(j, path, "volume", clip.volume, 0.0f, 1.0f)) return false;
  clip.arpeggio.clear();
  if (auto it = j.find("arpeggio"); it != j.end()) {
    std::string arrayPath = JsonCheck::Join(path, "arpeggio");
    // An empty array is an error; a clip with a single note leaves the key out.
    if (!it->is_array() || it->empty())
      return check.Fail(arrayPath, std::string("expected a non-empty array of numbers, found ") +
                                       JsonCheck::TypeName(*it));
    for (size_t i = 0; i < it->size(); ++i) {
      const auto& factor = (*it)[i];
      std::string place = arrayPath + "[" + std::to_string(i) + "]";
      if (!factor.is_number())
        return check.Fail(place, std::string("expected a number, found ") + JsonCheck::TypeName(factor));
      double f = factor.get<double>();
      if (f < 0.1 || f > 10.0) return check.Fail(place, "frequency factor must be between 0.1 and 10");
      clip.arpeggio.push_back(float(f));
    }
  }
  return true;
}

}  // namespace

const SoundClip* AudioSettings::Find(std::string_view slot) const {
  // The map's transparent comparator lets a string_view be looked up without building a
  // std::string.
  auto it = slots.find(slot);
  return it == slots.end() ? nullptr : &it->second;
}

const char* WaveformName(Waveform waveform) {
  for (auto [name, value] : WAVEFORMS)
    if (value == waveform) return name.data();
  return "sine";
}

bool ParseAudioSettings(std::string_view text, const std::string& fileName, AudioSettings& out, std::string& error) {
  JsonCheck check(fileName);
  nlohmann::json root;
  AudioSettings parsed;
  auto fail = [&] {
    error = check.error();
    return false;
  };
  if (!check.Parse(text, root) || !check.IsObject(root, "")) return fail();
  if (!check.OnlyKeys(root, "", {"slots", "shortVibration", "longVibration"})) return fail();
  auto slots = root.find("slots");
  if (slots == root.end()) {
    check.Fail("slots", "missing");
    return fail();
  }
  if (!check.IsObject(*slots, "slots")) return fail();
  // Unknown names are refused here and absent ones in the next loop, so a successful parse holds
  // exactly the names in SLOT_NAMES.
  for (auto it = slots->begin(); it != slots->end(); ++it) {
    bool known = false;
    for (auto name : AudioSettings::SLOT_NAMES) known = known || it.key() == name;
    if (!known) {
      check.Fail("slots." + it.key(), "unknown sound slot");
      return fail();
    }
  }
  for (auto name : AudioSettings::SLOT_NAMES) {
    std::string path = JsonCheck::Join("slots", name);
    auto it = slots->find(name);
    if (it == slots->end()) {
      check.Fail(path, "missing");
      return fail();
    }
    // A fresh clip for each slot, so optional values left out fall back to the struct's defaults
    // and not to the previous slot's values.
    SoundClip clip;
    if (!ReadClip(check, *it, path, clip)) return fail();
    parsed.slots.emplace(std::string(name), std::move(clip));
  }
  if (!check.Int(root, "", "shortVibration", parsed.shortVibration, 1, 5000)) return fail();
  if (!check.Int(root, "", "longVibration", parsed.longVibration, 1, 5000)) return fail();
  out = std::move(parsed);
  return true;
}

bool LoadAudioSettings(const std::string& path, AudioSettings& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  return ParseAudioSettings(text, path, out, error);
}
