#pragma once
// The app's adverts: no ad network, but overlays drawn by the game itself on a canvas above
// everything, so that the game behaves as it will with real adverts.
//
//   interstitial    a full-screen advert; its close button appears after 2 s
//   rewarded video  a full-screen 5 s countdown with a close button: the result is yes when the
//                   countdown runs out, no when the player closes it early
//   banner          a strip along the bottom of the screen
//   ads off         nothing loads: no interstitial, no banner, no rewarded video
//
// While an interstitial or a video is up the game stands still (time scale 0) and the overlay
// takes every press; it counts in real time. Results arrive later, never inside the call that
// asked for them.
#include <functional>
#include <memory>
#include <string>

#include "platform/services/AdService.h"
#include "platform/services/TweenHandle.h"

class Button;
class SceneObject;
class Text;
class World;

class OverlayAds : public AdService {
 public:
  static constexpr float INTERSTITIAL_CLOSE_DELAY = 2.0f;  // seconds before it can be closed
  static constexpr float REWARDED_LENGTH = 5.0f;           // seconds a video runs
  static constexpr float BANNER_HEIGHT = 140.0f;           // canvas units
  static constexpr int SORT_ORDER = 1000;
  static constexpr const char* CANVAS_NAME = "Ads Canvas";

  explicit OverlayAds(AdSettings settings, bool adsOff = false);
  ~OverlayAds() override;
  OverlayAds(const OverlayAds&) = delete;
  OverlayAds& operator=(const OverlayAds&) = delete;

  // Builds the overlay canvas in the world. Call once, after the scene is built (the tween
  // service must be there); a banner asked for earlier shows from then on.
  void Attach(World& world);

  const AdSettings& settings() const override { return settings_; }
  void PreloadInterstitial(const std::string& provider) override;
  void PreloadRewardedVideo(const std::string& provider) override;
  void ShowInterstitial(const std::string& provider) override;
  void ShowBanner(const std::string& provider) override;
  void HideBanner() override;
  // True once preloaded, unless ads are off or a video is already up.
  bool IsRewardedVideoLoaded(const std::string& provider) const override;
  void ShowRewardedVideo(const std::string& provider, std::function<void(bool)> onResult) override;

  bool adsOff() const { return adsOff_; }
  bool attached() const { return root_ != nullptr; }
  bool bannerVisible() const;
  bool interstitialShowing() const;
  bool rewardedShowing() const;
  // Whole seconds left on the video's countdown, as it reads.
  int rewardedSecondsLeft() const { return secondsLeft_; }
  // The close button of the overlay that is up (nullptr when none, or not yet closable).
  Button* closeButton() const;

 private:
  void Build();
  void BeginOverlay();
  void EndOverlay();
  void CloseInterstitial();
  void FinishVideo(bool watched);
  void Later(std::function<void()> fn);
  std::string Localised(const std::string& key, const std::string& fallback) const;
  void Forget(SceneObject* object);

  AdSettings settings_;
  bool adsOff_ = false;
  bool interstitialLoaded_ = false;
  bool rewardedLoaded_ = false;
  bool bannerWanted_ = false;
  World* world_ = nullptr;
  std::shared_ptr<OverlayAds*> self_;  // the world's destroy observer reaches us through it

  SceneObject* root_ = nullptr;
  SceneObject* banner_ = nullptr;
  SceneObject* interstitial_ = nullptr;
  SceneObject* interstitialClose_ = nullptr;
  Text* interstitialCountdown_ = nullptr;
  SceneObject* rewarded_ = nullptr;
  SceneObject* rewardedClose_ = nullptr;
  Text* rewardedCountdown_ = nullptr;

  std::function<void(bool)> onResult_;
  TweenId countdown_;
  TweenId closeDelay_;
  int secondsLeft_ = 0;
  float pausedTimeScale_ = 1.0f;
  bool paused_ = false;
};
