/*
 * Turns the ad settings JSON into an AdSettings: the loader reads the file and hands its text to
 * the parser, with the path as the name used in errors. The parser checks into a local copy and
 * moves it out once the whole chain has passed.
 */
#include "platform/services/AdSettingsLoader.h"

#include "platform/core/JsonCheck.h"

bool ParseAdSettings(std::string_view text, const std::string& fileName, AdSettings& out, std::string& error) {
  JsonCheck check(fileName);
  nlohmann::json root;
  AdSettings parsed;
  // The countdown divides the frame time by reviveCountdownTime, so it must stay above zero.
  bool ok = check.Parse(text, root) && check.IsObject(root, "") &&
            check.OnlyKeys(root, "", {"bannerType", "interstitialType", "rewardedVideoType",
                                      "interstitialShowingDelay", "reviveCountdownTime"}) &&
            check.String(root, "", "bannerType", parsed.bannerType) &&
            check.String(root, "", "interstitialType", parsed.interstitialType) &&
            check.String(root, "", "rewardedVideoType", parsed.rewardedVideoType) &&
            check.Float(root, "", "interstitialShowingDelay", parsed.interstitialShowingDelay, 0.0f, 3600.0f) &&
            check.Float(root, "", "reviveCountdownTime", parsed.reviveCountdownTime, 0.5f, 60.0f);
  // The chain stops at its first failed check, so fields after that one were not looked at and
  // error tells of a single problem.
  if (!ok) {
    error = check.error();
    return false;
  }
  out = std::move(parsed);
  return true;
}

bool LoadAdSettings(const std::string& path, AdSettings& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  return ParseAdSettings(text, path, out, error);
}
