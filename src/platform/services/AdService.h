#pragma once
// Adverts: interstitials, a banner and rewarded videos. The provider names come from the ad settings.
#include <functional>
#include <string>

struct AdSettings {
  std::string bannerType = "house";
  std::string interstitialType = "house";
  std::string rewardedVideoType = "house";
  float interstitialShowingDelay = 60.0f;  // seconds of real time between interstitials
  float reviveCountdownTime = 5.0f;        // seconds the revive offer stays up
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual const AdSettings& settings() const = 0;
  virtual void PreloadInterstitial(const std::string& provider) = 0;
  virtual void PreloadRewardedVideo(const std::string& provider) = 0;
  virtual void ShowInterstitial(const std::string& provider) = 0;
  virtual void ShowBanner(const std::string& provider) = 0;
  virtual void HideBanner() = 0;
  virtual bool IsRewardedVideoLoaded(const std::string& provider) const = 0;
  // The result arrives later, on the main thread, as true when the video was watched to its end.
  virtual void ShowRewardedVideo(const std::string& provider, std::function<void(bool)> onResult) = 0;
};
