#pragma once
// Adverts without a network: records every call; tests decide whether a rewarded video is there,
// whether it is watched to its end, and when its result arrives.
#include <functional>
#include <string>
#include <vector>

#include "platform/services/AdService.h"

class HeadlessAds : public AdService {
 public:
  enum class Call { PRELOAD_INTERSTITIAL, PRELOAD_REWARDED_VIDEO, SHOW_INTERSTITIAL, SHOW_BANNER, HIDE_BANNER,
                    SHOW_REWARDED_VIDEO };
  struct Record {
    Call call;
    std::string provider;  // empty for HIDE_BANNER
  };
  // IMMEDIATE calls the result back inside ShowRewardedVideo; ON_DELIVER keeps it until Deliver(),
  // as a real network does when the video closes frames later.
  enum class Delivery { IMMEDIATE, ON_DELIVER };

  explicit HeadlessAds(AdSettings settings = {});

  const AdSettings& settings() const override { return settings_; }
  void PreloadInterstitial(const std::string& provider) override;
  void PreloadRewardedVideo(const std::string& provider) override;
  void ShowInterstitial(const std::string& provider) override;
  void ShowBanner(const std::string& provider) override;
  void HideBanner() override;
  bool IsRewardedVideoLoaded(const std::string& provider) const override;
  // Shown only when a video is available; otherwise the result is "no reward". Either way the
  // callback gets exactly one result.
  void ShowRewardedVideo(const std::string& provider, std::function<void(bool)> onResult) override;

  // Test controls.
  void SetSettings(const AdSettings& settings) { settings_ = settings; }
  void SetRewardedVideoAvailable(bool available) { rewardedAvailable_ = available; }
  // Whether a shown video counts as watched to its end (read when the result is delivered).
  void SetRewardedResult(bool watched) { rewardedResult_ = watched; }
  void SetDelivery(Delivery delivery) { delivery_ = delivery; }
  // Nothing loads: no rewarded video, no interstitial, no banner. Calls are still recorded.
  void SetAdsOff(bool off) { adsOff_ = off; }
  // Delivers the results waiting in ON_DELIVER mode, oldest first; returns how many.
  int Deliver();

  const std::vector<Record>& calls() const { return calls_; }
  int CallCount(Call call) const;
  int CallCount(Call call, const std::string& provider) const;
  size_t pendingResults() const { return pending_.size(); }
  bool bannerVisible() const { return bannerVisible_; }
  int interstitialsShown() const { return interstitialsShown_; }
  int rewardedVideosShown() const { return rewardedShown_; }
  // Every rewarded video closed so far, in order: true when it was watched to its end.
  const std::vector<bool>& rewardedResults() const { return rewardedResults_; }
  void ClearCalls() { calls_.clear(); }

 private:
  struct Pending {
    bool shown;
    std::function<void(bool)> onResult;
  };
  void Finish(Pending pending);

  AdSettings settings_;
  bool rewardedAvailable_ = true;
  bool rewardedResult_ = true;
  bool adsOff_ = false;
  Delivery delivery_ = Delivery::IMMEDIATE;
  std::vector<Record> calls_;
  std::vector<Pending> pending_;
  bool bannerVisible_ = false;
  int interstitialsShown_ = 0;
  int rewardedShown_ = 0;
  std::vector<bool> rewardedResults_;
};
