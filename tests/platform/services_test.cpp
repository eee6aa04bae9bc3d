// The recording services the tests build on, and the loaders of the audio and ad settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioSettings.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/core/JsonCheck.h"
#include "platform/core/World.h"
#include "platform/services/AdSettingsLoader.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/services/HeadlessVibration.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/services/Localisation.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/storage/MemorySettingsCache.h"

namespace {

using Call = HeadlessAds::Call;

// Runs four combinations of settings under both delivery modes, eight runs in all. In every run
// the callback must be called exactly once, whether or not a video could be shown, since a caller
// that waits for the answer would otherwise hang.
TEST(HeadlessAdsTest, RewardedResultFollowsAvailabilityAndSetting) {
  struct Case {
    bool available;
    bool watched;
    bool adsOff;
    bool expected;
  };
  const Case cases[] = {
      {true, true, false, true},
      {true, false, false, false},
      {false, true, false, false},  // nothing loaded: the callback still hears "no"
      {true, true, true, false},    // ads off: nothing ever loads
  };
  for (HeadlessAds::Delivery delivery : {HeadlessAds::Delivery::IMMEDIATE, HeadlessAds::Delivery::ON_DELIVER}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "available " << c.available << " watched " << c.watched << " off "
                                      << c.adsOff << " deliver later " << (delivery == HeadlessAds::Delivery::ON_DELIVER));
      HeadlessAds ads;
      ads.SetRewardedVideoAvailable(c.available);
      ads.SetRewardedResult(c.watched);
      ads.SetAdsOff(c.adsOff);
      ads.SetDelivery(delivery);
      EXPECT_EQ(ads.IsRewardedVideoLoaded("house"), c.available && !c.adsOff);
      std::vector<bool> results;
      // The callback keeps a reference to results, so results has to stay alive until the delivery
      // has happened.
      ads.ShowRewardedVideo("house", [&](bool r) { results.push_back(r); });
      if (delivery == HeadlessAds::Delivery::ON_DELIVER) {
        EXPECT_TRUE(results.empty()) << "the result must wait for Deliver";
        EXPECT_EQ(ads.pendingResults(), 1u);
        // Deliver returns how many results it handed out. The second call returning 0 shows that
        // the queue was emptied and no result can arrive twice.
        EXPECT_EQ(ads.Deliver(), 1);
        EXPECT_EQ(ads.Deliver(), 0);
      }
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0], c.expected);
      // A video counts as shown when one was available and ads were on, even if it was not watched
      // to the end: the second case shows one video and still answers no. The call itself is
      // recorded in every case.
      EXPECT_EQ(ads.rewardedVideosShown(), c.available && !c.adsOff ? 1 : 0);
      EXPECT_EQ(ads.CallCount(Call::SHOW_REWARDED_VIDEO, "house"), 1);
    }
  }
}

// The answer is looked up at delivery and not at the time of showing, so a test can show a video
// first and choose the outcome later. Here the result is set to false after both videos were
// requested, and both report no.
TEST(HeadlessAdsTest, ResultIsReadWhenDeliveredAndInOrder) {
  HeadlessAds ads;
  ads.SetDelivery(HeadlessAds::Delivery::ON_DELIVER);
  std::vector<std::string> order;
  ads.ShowRewardedVideo("a", [&](bool r) { order.push_back(std::string("first ") + (r ? "yes" : "no")); });
  ads.ShowRewardedVideo("b", [&](bool r) {
    // This request is made while Deliver is working through its queue. Deliver must hand out only
    // the results that were waiting when it began, hence 2 from the first call and 1 from the
    // second.
    order.push_back(std::string("second ") + (r ? "yes" : "no"));
    // Showing another video from a result: it waits for the next Deliver.
    ads.ShowRewardedVideo("c", [&](bool r2) { order.push_back(std::string("third ") + (r2 ? "yes" : "no")); });
  });
  ads.SetRewardedResult(false);  // the test decides after showing
  EXPECT_EQ(ads.Deliver(), 2);
  EXPECT_EQ(order, (std::vector<std::string>{"first no", "second no"}));
  ads.SetRewardedResult(true);
  EXPECT_EQ(ads.Deliver(), 1);
  EXPECT_EQ(order.back(), "third yes");
  ads.ShowRewardedVideo("d", nullptr);  // no callback is fine
  // A result without a callback still counts as one delivery.
  EXPECT_EQ(ads.Deliver(), 1);
}

TEST(HeadlessAdsTest, InterstitialAndBannerCallsAreRecorded) {
  HeadlessAds ads;
  ads.PreloadInterstitial("house");
  ads.PreloadRewardedVideo("house");
  ads.ShowBanner("house");
  EXPECT_TRUE(ads.bannerVisible());
  ads.ShowInterstitial("house");
  ads.ShowInterstitial("other");
  ads.HideBanner();
  EXPECT_FALSE(ads.bannerVisible());
  EXPECT_EQ(ads.interstitialsShown(), 2);
  // Without a placement name CallCount adds up the calls for all of them, here "house" and
  // "other"; with a name it counts that one alone.
  EXPECT_EQ(ads.CallCount(Call::SHOW_INTERSTITIAL), 2);
  EXPECT_EQ(ads.CallCount(Call::SHOW_INTERSTITIAL, "other"), 1);
  // Two preloads, one banner shown, two interstitials and one banner hidden make six entries, kept
  // in call order, so the hide is at index 5.
  ASSERT_EQ(ads.calls().size(), 6u);
  EXPECT_EQ(ads.calls()[0].call, Call::PRELOAD_INTERSTITIAL);
  EXPECT_EQ(ads.calls()[1].call, Call::PRELOAD_REWARDED_VIDEO);
  EXPECT_EQ(ads.calls()[5].call, Call::HIDE_BANNER);

  // With ads off the record of calls and their effect part ways: the request is still listed, but
  // no banner becomes visible and no interstitial is counted as shown.
  HeadlessAds off;
  off.SetAdsOff(true);
  off.ShowBanner("house");
  off.ShowInterstitial("house");
  EXPECT_FALSE(off.bannerVisible());
  EXPECT_EQ(off.interstitialsShown(), 0);
  EXPECT_EQ(off.CallCount(Call::SHOW_BANNER), 1) << "calls are recorded even with ads off";
}

TEST(HeadlessAudioTest, RecordsCallsAndKeepsVolumesInRange) {
  HeadlessAudio audio;
  EXPECT_EQ(audio.GetMusicVolume(), 1.0f);
  EXPECT_EQ(audio.GetSoundVolume(), 1.0f);
  audio.Play("button", 0.8f, 1.2f);
  // Volume and pitch are left out here to check their defaults, both expected to be 1.
  audio.Play("gem");
  audio.Play("button", 0.8f, 1.2f);
  ASSERT_EQ(audio.played().size(), 3u);
  EXPECT_EQ(audio.played()[0].slot, "button");
  // Exact comparison of floats is fine because the value is stored without arithmetic and compared
  // with the same literal.
  EXPECT_EQ(audio.played()[0].volume, 0.8f);
  EXPECT_EQ(audio.played()[0].pitch, 1.2f);
  EXPECT_EQ(audio.played()[1].volume, 1.0f);
  EXPECT_EQ(audio.played()[1].pitch, 1.0f);
  EXPECT_EQ(audio.PlayCount("button"), 2);
  EXPECT_EQ(audio.PlayCount("toggle"), 0);

  audio.PlayRandomMusic();
  EXPECT_TRUE(audio.musicPlaying());
  audio.StopMusic();
  EXPECT_FALSE(audio.musicPlaying());
  EXPECT_EQ(audio.musicStarts(), 1);
  EXPECT_EQ(audio.musicStops(), 1);

  // Volumes are held to the range 0 to 1: 1.5 becomes 1 and -0.5 becomes 0. The sound volume of 0
  // then differs from the starting value of 1, which lets the check after Clear tell a kept volume
  // from a reset one.
  audio.SetMusicVolume(1.5f);
  audio.SetSoundVolume(-0.5f);
  EXPECT_EQ(audio.GetMusicVolume(), 1.0f);
  EXPECT_EQ(audio.GetSoundVolume(), 0.0f);
  audio.Clear();
  EXPECT_TRUE(audio.played().empty());
  EXPECT_EQ(audio.GetSoundVolume(), 0.0f) << "Clear forgets calls, not volumes";
}

TEST(MemoryStoresTest, TypedReadsAndWriteLog) {
  MemorySettingsCache settings;
  settings.Set("vibration", true);
  settings.Set("count", 3);
  EXPECT_TRUE(settings.GetBool("vibration"));
  // A read with the wrong type gives the fallback and converts nothing: the bool true does not
  // read as 1, nor the int 3 as 3.0 further down.
  EXPECT_EQ(settings.GetInt("vibration", -1), -1);
  EXPECT_FALSE(settings.GetBool("count", false));
  EXPECT_EQ(settings.GetFloat("count", 0.5f), 0.5f);
  EXPECT_EQ(settings.writes().size(), 2u);

  MemoryKeyValueStore store;
  EXPECT_EQ(store.GetInt("gemsCount", 50), 50);
  store.SetInt("gemsCount", 10);
  store.SetInt("gemsCount", 10);
  EXPECT_TRUE(store.HasKey("gemsCount"));
  EXPECT_EQ(store.writes().size(), 2u) << "a write of the same value is still a write";
}

// Checks the set of services a test gets from one call. Tweens and pools are left null by it, so a
// test that needs those has to supply them itself.
TEST(HeadlessServicesTest, InstallFillsTheServiceSlots) {
  World world;
  world.log().SetStderr(false);
  world.log().SetCapture(true);
  InstallHeadlessServices(world, SQUISH_RUN_ASSETS);
  Services& s = world.services();
  EXPECT_NE(GetHeadlessAudio(world), nullptr);
  EXPECT_NE(GetHeadlessAds(world), nullptr);
  EXPECT_NE(GetHeadlessVibration(world), nullptr);
  EXPECT_NE(GetMemoryStore(world), nullptr);
  EXPECT_NE(GetMemorySettings(world), nullptr);
  ASSERT_NE(s.localisation, nullptr);
  EXPECT_EQ(s.localisation->language(), "en");
  // A lookup that finds no text is expected to give back the key, so a result equal to the key
  // would mean that the table had not been loaded.
  EXPECT_NE(s.localisation->Get("default.close"), "default.close") << "the English table was not found";
  EXPECT_EQ(s.tweens, nullptr);
  EXPECT_EQ(s.pools, nullptr);
  EXPECT_EQ(s.ads->settings().reviveCountdownTime, AdSettings{}.reviveCountdownTime);
  s.vibration->Vibrate(25);
  EXPECT_EQ(GetHeadlessVibration(world)->vibrations(), std::vector<int>{25});
  // A complete installation logs nothing; capturing was switched on before the call so that a
  // complaint would be seen here.
  EXPECT_TRUE(world.log().captured().empty());
}

// The shipped configuration must load; the broken variants below are made from it.
std::string ShippedText(const char* name) {
  std::string text, error;
  // EXPECT and not ASSERT, because the ASSERT macros leave with a plain return and so do not
  // compile in a function that returns a value. After a failed read the failure is recorded and
  // text is returned as it stands.
  EXPECT_TRUE(ReadTextFile(std::string(SQUISH_RUN_ASSETS) + "/" + name, text, error)) << error;
  return text;
}

// The texts come from the locale tables of the content folder the game was given, whichever it is.
TEST(HeadlessServicesTest, TextsComeFromTheGivenContentFolder) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("sr-locale-" + std::to_string(::getpid()));
  fs::create_directories(dir / "locale");
  nlohmann::json en = nlohmann::json::parse(ShippedText("locale/en.json"));
  // One text is changed in a copy of the shipped table, so the answer tells which of the two
  // folders was read.
  en["default.close"] = "SHUT";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the services read it.
  std::ofstream(dir / "locale" / "en.json") << en.dump();
  World world;
  world.log().SetStderr(false);
  world.log().SetCapture(true);
  InstallHeadlessServices(world, dir.string());
  EXPECT_EQ(world.services().localisation->Get("default.close"), "SHUT");
  fs::remove_all(dir);
}

TEST(ConfigLoaderTest, ShippedSettingsLoad) {
  AudioSettings audio;
  std::string error;
  ASSERT_TRUE(LoadAudioSettings(std::string(SQUISH_RUN_ASSETS) + "/audio.json", audio, error)) << error;
  // Every name in SLOT_NAMES must have a clip in the shipped file, while a name outside the list
  // gives a null pointer from Find.
  for (auto slot : AudioSettings::SLOT_NAMES) EXPECT_NE(audio.Find(slot), nullptr) << slot;
  EXPECT_EQ(audio.Find("jump"), nullptr);
  EXPECT_LT(audio.shortVibration, audio.longVibration);

  AdSettings ads;
  ASSERT_TRUE(LoadAdSettings(std::string(SQUISH_RUN_ASSETS) + "/ads.json", ads, error)) << error;
  EXPECT_FALSE(ads.rewardedVideoType.empty());
}

TEST(ConfigLoaderTest, AudioSettingsReadEveryField) {
  AudioSettings audio;
  std::string error;
  // All ten slots are present because a missing one is an error in itself. The clip "turn1" sets
  // every field, and "toggle" leaves out the optional ones to show their defaults.
  const char* text = R"({"slots": {
    "toggle": {"waveform": "square", "frequency": 100, "length": 0.5, "volume": 0.25},
    "turn1": {"waveform": "noise", "frequency": 200, "sweepTo": 50, "length": 1, "attack": 0.1, "release": 0.2,
              "volume": 1, "arpeggio": [1, 2.5]},
    "turn2": {"waveform": "saw", "frequency": 100, "length": 0.5, "volume": 0.25},
    "obstacle": {"waveform": "triangle", "frequency": 100, "length": 0.5, "volume": 0.25},
    "gem": {"waveform": "sine", "frequency": 100, "length": 0.5, "volume": 0.25},
    "finish": {"waveform": "sine", "frequency": 100, "length": 0.5, "volume": 0.25},
    "button": {"waveform": "sine", "frequency": 100, "length": 0.5, "volume": 0.25},
    "bait": {"waveform": "sine", "frequency": 100, "length": 0.5, "volume": 0.25},
    "explosion": {"waveform": "sine", "frequency": 100, "length": 0.5, "volume": 0.25},
    "checkmark": {"waveform": "sine", "frequency": 100, "length": 0.5, "volume": 0.25}},
    "shortVibration": 10, "longVibration": 90})";
  ASSERT_TRUE(ParseAudioSettings(text, "a.json", audio, error)) << error;
  // Find may return null, but a successful parse requires every slot, and the ASSERT above ends
  // the test if parsing failed.
  const SoundClip& t = *audio.Find("turn1");
  EXPECT_EQ(t.waveform, Waveform::NOISE);
  EXPECT_EQ(t.frequency, 200.0f);
  EXPECT_EQ(t.sweepTo, 50.0f);
  EXPECT_EQ(t.length, 1.0f);
  EXPECT_EQ(t.attack, 0.1f);
  EXPECT_EQ(t.release, 0.2f);
  EXPECT_EQ(t.arpeggio, (std::vector<float>{1.0f, 2.5f}));
  const SoundClip& g = *audio.Find("toggle");
  EXPECT_EQ(g.waveform, Waveform::SQUARE);
  // When sweepTo is absent it takes the clip's own frequency, 100 here, so the sound begins and
  // ends at the same pitch.
  EXPECT_EQ(g.sweepTo, 100.0f) << "no sweep: the pitch stays";
  EXPECT_TRUE(g.arpeggio.empty());
  EXPECT_EQ(audio.shortVibration, 10);
  EXPECT_EQ(audio.longVibration, 90);
}

struct Broken {
  const char* name;
  // Edits a parsed copy of the shipped settings in place. The cases are generic lambdas, which
  // std::function calls with a json reference.
  std::function<void(nlohmann::json&)> change;
  std::string message;  // after "<file>: "
};

TEST(ConfigLoaderTest, BrokenAudioSettingsNameFileAndPath) {
  // Each case breaks one thing in a file that otherwise loads, so the message can be compared
  // whole. The unknown slot is a copy of a valid one, and the misspelt field stands beside the
  // correct one; in both, the name alone is the error, not a bad value or a missing field.
  const std::vector<Broken> cases = {
      {"not an object", [](auto& j) { j = nlohmann::json::array(); }, "(top level): expected an object, found an array"},
      {"no slots", [](auto& j) { j.erase("slots"); }, "slots: missing"},
      {"slots not an object", [](auto& j) { j["slots"] = 3; }, "slots: expected an object, found a number"},
      {"volume a string", [](auto& j) { j["slots"]["gem"]["volume"] = "loud"; },
       "slots.gem.volume: expected a number, found a string"},
      {"volume too high", [](auto& j) { j["slots"]["gem"]["volume"] = 1.5; }, "slots.gem.volume: 1.5 is outside 0 to 1"},
      {"unknown slot", [](auto& j) { j["slots"]["jump"] = j["slots"]["gem"]; }, "slots.jump: unknown sound slot"},
      {"missing slot", [](auto& j) { j["slots"].erase("checkmark"); }, "slots.checkmark: missing"},
      {"unknown waveform", [](auto& j) { j["slots"]["bait"]["waveform"] = "piano"; },
       "slots.bait.waveform: \"piano\" is not one of sine, square, triangle, saw, noise"},
      {"misspelt field", [](auto& j) { j["slots"]["bait"]["volumne"] = 1; }, "slots.bait.volumne: unknown key"},
      {"no length", [](auto& j) { j["slots"]["turn1"].erase("length"); }, "slots.turn1.length: missing"},
      {"zero frequency", [](auto& j) { j["slots"]["turn2"]["frequency"] = 0; },
       "slots.turn2.frequency: 0 is outside 20 to 20000"},
      {"envelope longer than clip",
       [](auto& j) {
         // Attack and release add up to 0.11 against a length of 0.1. Each of them fits on its
         // own, so only a check of the sum can reject this clip.
         j["slots"]["gem"]["length"] = 0.1;
         j["slots"]["gem"]["attack"] = 0.05;
         j["slots"]["gem"]["release"] = 0.06;
       },
       "slots.gem.release: attack and release together are longer than length"},
      {"arpeggio entry", [](auto& j) { j["slots"]["finish"]["arpeggio"] = {1, "x"}; },
       "slots.finish.arpeggio[1]: expected a number, found a string"},
      {"empty arpeggio", [](auto& j) { j["slots"]["finish"]["arpeggio"] = nlohmann::json::array(); },
       "slots.finish.arpeggio: expected a non-empty array of numbers, found an array"},
      {"fractional vibration", [](auto& j) { j["shortVibration"] = 2.5; },
       "shortVibration: expected a whole number, found 2.5"},
      {"no long vibration", [](auto& j) { j.erase("longVibration"); }, "longVibration: missing"},
      {"negative vibration", [](auto& j) { j["longVibration"] = -5; }, "longVibration: -5 is outside 1 to 5000"},
      {"unknown top key", [](auto& j) { j["music"] = true; }, "music: unknown key"},
  };
  const nlohmann::json shipped = nlohmann::json::parse(ShippedText("audio.json"));
  for (const auto& c : cases) {
    // A fresh copy for each case, since the change would otherwise carry over into the next one.
    nlohmann::json j = shipped;
    c.change(j);
    AudioSettings kept;
    // A marker outside the allowed range of 1 to 5000, so no successful parse could have put it
    // there. It must survive, which means the parser may not write into the caller's settings
    // before the whole text has passed.
    kept.shortVibration = 12345;
    std::string error;
    EXPECT_FALSE(ParseAudioSettings(j.dump(), "assets/audio.json", kept, error)) << c.name;
    EXPECT_EQ(error, "assets/audio.json: " + c.message) << c.name;
    EXPECT_EQ(kept.shortVibration, 12345) << c.name << ": a failed load must leave the settings alone";
  }
}

TEST(ConfigLoaderTest, BrokenAdSettingsNameFileAndPath) {
  // The misspelt key is added while the correct one stays in place, so the unknown name must be
  // reported and not a missing value.
  const std::vector<Broken> cases = {
      {"zero countdown", [](auto& j) { j["reviveCountdownTime"] = 0; }, "reviveCountdownTime: 0 is outside 0.5 to 60"},
      {"countdown a string", [](auto& j) { j["reviveCountdownTime"] = "5"; },
       "reviveCountdownTime: expected a number, found a string"},
      {"negative delay", [](auto& j) { j["interstitialShowingDelay"] = -1; },
       "interstitialShowingDelay: -1 is outside 0 to 3600"},
      {"no delay", [](auto& j) { j.erase("interstitialShowingDelay"); }, "interstitialShowingDelay: missing"},
      {"provider a number", [](auto& j) { j["bannerType"] = 3; }, "bannerType: expected a string, found a number"},
      {"empty provider", [](auto& j) { j["rewardedVideoType"] = ""; }, "rewardedVideoType: must not be empty"},
      {"misspelt key", [](auto& j) { j["interstitalShowingDelay"] = 30; }, "interstitalShowingDelay: unknown key"},
  };
  const nlohmann::json shipped = nlohmann::json::parse(ShippedText("ads.json"));
  for (const auto& c : cases) {
    nlohmann::json j = shipped;
    c.change(j);
    AdSettings kept;
    // Stands for settings already in use, which a failed parse must not touch.
    kept.reviveCountdownTime = 42.0f;
    std::string error;
    EXPECT_FALSE(ParseAdSettings(j.dump(), "assets/ads.json", kept, error)) << c.name;
    EXPECT_EQ(error, "assets/ads.json: " + c.message) << c.name;
    EXPECT_EQ(kept.reviveCountdownTime, 42.0f) << c.name;
  }
}

// A number too large even for a double (an integer of hundreds of digits, 1e400) is a content
// error naming the file and the path like any other, in every reader; it does not stop the game.
TEST(ConfigLoaderTest, NumbersBeyondAnyRangeNameFileAndPath) {
  // A one followed by 400 zeros; the largest double is about 1.8e308.
  const std::string huge = "1" + std::string(400, '0');
  // Works on the written text, because a json value could not hold such a number. It replaces the
  // first match only, so the placeholder must not occur earlier in the text; the check shows that
  // it occurs, not that it occurs once.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  nlohmann::json audio = nlohmann::json::parse(ShippedText("audio.json"));
  audio["shortVibration"] = 4321;
  // The placeholder is the third entry, so the error path has to end in [2].
  audio["slots"]["finish"]["arpeggio"] = {1, 2, 8765};
  nlohmann::json ads = nlohmann::json::parse(ShippedText("ads.json"));
  ads["reviveCountdownTime"] = 4321;
  struct Case {
    const char* file;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"audio.json", replaced(audio.dump(), "4321", huge), "shortVibration: 10000000000000000000... is outside the range of numbers"},
      {"audio.json", replaced(audio.dump(), "8765", "-1e400"), "slots.finish.arpeggio[2]: -1e400 is outside the range of numbers"},
      {"ads.json", replaced(ads.dump(), "4321", "1e400"), "reviveCountdownTime: 1e400 is outside the range of numbers"},
      {"en.json", "{\"a\": \"x\", \"b\": [\"y\", " + huge + "]}", "b[1]: 10000000000000000000... is outside the range of numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string error;
    std::string file = std::string("assets/") + c.file;
    bool read = false;
    // The file name picks the reader: the audio settings, the ad settings or, for the remaining
    // case, the table of texts. All three must word the error in the same way.
    if (std::string(c.file) == "audio.json") {
      AudioSettings out;
      read = ParseAudioSettings(c.text, file, out, error);
    } else if (std::string(c.file) == "ads.json") {
      AdSettings out;
      read = ParseAdSettings(c.text, file, out, error);
    } else {
      JsonLocalisation::Table out;
      read = JsonLocalisation::ParseTable(c.text, file, out, error);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(error, file + ": " + c.message);
  }
}

TEST(ConfigLoaderTest, SyntaxErrorsAndMissingFiles) {
  AdSettings ads;
  std::string error;
  EXPECT_FALSE(ParseAdSettings("{\n  \"bannerType\": \"house\",\n  \"interstitialType\" \"house\"\n}", "ads.json", ads,
                               error));
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. The colon is missing on the third line of the text; the column is left open.
  EXPECT_EQ(error.rfind("ads.json: line 3, column ", 0), 0u) << error;
  EXPECT_NE(error.find("invalid JSON"), std::string::npos) << error;

  // An empty text is a syntax error at its very beginning, not a set of defaults.
  EXPECT_FALSE(ParseAdSettings("", "ads.json", ads, error));
  EXPECT_EQ(error.rfind("ads.json: line 1, column 1: invalid JSON", 0), 0u) << error;

  EXPECT_FALSE(LoadAdSettings("/nonexistent/ads.json", ads, error));
  EXPECT_EQ(error.rfind("/nonexistent/ads.json: cannot open", 0), 0u) << error;
  AudioSettings audio;
  // On Linux a folder can be opened for reading and fails only when it is read, so a check of the
  // opening alone would not catch this.
  EXPECT_FALSE(LoadAudioSettings("/tmp", audio, error)) << "a folder is not a settings file";
  EXPECT_EQ(error.rfind("/tmp: ", 0), 0u) << error;
}

}  // namespace
