#include "app/OverlayAds.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/services/Localisation.h"
#include "platform/services/TweenService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

constexpr Color VEIL{0.07f, 0.08f, 0.11f, 0.96f};
constexpr Color STRIP{0.12f, 0.13f, 0.17f, 1.0f};
constexpr Color CLOSE{0.92f, 0.27f, 0.32f, 1.0f};

SceneObject* Node(World& w, SceneObject* parent, const char* name, Vec2 pos, Vec2 size) {
  SceneObject* o = w.CreateObject(name, parent);
  o->AddComponent<RectTransform>(size);
  o->SetLocalPosition(Vec3(pos, 0.0f));
  return o;
}

// The size is left at zero because the stretch flags make the object follow its parent in both
// directions.
SceneObject* FullScreen(World& w, SceneObject* parent, const char* name) {
  SceneObject* o = Node(w, parent, name, {0, 0}, {0, 0});
  auto* r = o->GetComponent<RectTransform>();
  r->stretchWidth = r->stretchHeight = true;
  return o;
}

Text* Label(World& w, SceneObject* parent, const char* name, Vec2 pos, Vec2 size, const std::string& text, float font) {
  return Node(w, parent, name, pos, size)->AddComponent<Text>(text, font);
}

}  // namespace

OverlayAds::OverlayAds(AdSettings settings, bool adsOff)
    : settings_(std::move(settings)), adsOff_(adsOff), self_(std::make_shared<OverlayAds*>(this)) {}

OverlayAds::~OverlayAds() {
  // A world tearing down has removed every object (and told us) before its services go, so a
  // canvas still here means the world lives on: take it along, its buttons call us. The world's
  // observer list is left alone; the observer goes quiet through self_.
  if (root_ && world_) world_->DestroyImmediate(root_);
  *self_ = nullptr;
}

// A text equal to its key counts as missing, so a language without "ads.banner" shows the fallback
// ADVERTISEMENT rather than the key. Without a world or a localisation service the fallback is
// used as well.
std::string OverlayAds::Localised(const std::string& key, const std::string& fallback) const {
  Localisation* l = world_ ? world_->services().localisation.get() : nullptr;
  if (!l) return fallback;
  std::string text = l->Get(key);
  return text == key ? fallback : text;
}

// world_ is set before Build, which reads it for the canvas and the texts. It is never cleared, so
// a second call does nothing, even after the canvas has gone.
void OverlayAds::Attach(World& world) {
  if (world_) return;
  world_ = &world;
  // The observer can outlive this object, so it holds a weak pointer to self_ instead of this.
  // Once the destructor has run, the lock fails or the pointer inside is null, and the call does
  // nothing.
  std::weak_ptr<OverlayAds*> weak = self_;
  world.AddDestroyObserver([weak](SceneObject* o) {
    if (auto p = weak.lock())
      if (*p) (*p)->Forget(o);
  });
  World::LoadScope load(world);
  Build();
}

void OverlayAds::Build() {
  World& w = *world_;
  root_ = w.CreateObject(CANVAS_NAME);
  root_->AddComponent<Canvas>()->sortOrder = SORT_ORDER;

  // The banner: a strip held to the bottom edge whatever the window's height.
  banner_ = Node(w, root_, "Ad Banner", {0, 0}, {0, BANNER_HEIGHT});
  auto* strip = banner_->GetComponent<RectTransform>();
  // Anchor and pivot both sit at the middle of the bottom edge, so the strip grows upwards from
  // there and keeps its height of 140 units.
  strip->anchor = {0.5f, 0.0f};
  strip->pivot = {0.5f, 0.0f};
  strip->stretchWidth = true;
  banner_->AddComponent<Image>("", STRIP);
  Label(w, banner_, "Ad Banner Text", {0, 0}, {1000, BANNER_HEIGHT}, Localised("ads.banner", "ADVERTISEMENT"), 48);
  banner_->SetActive(bannerWanted_ && !adsOff_);

  // The interstitial: a veil over everything with a close button that comes after a delay.
  interstitial_ = FullScreen(w, root_, "Ad Interstitial");
  interstitial_->AddComponent<Image>("", VEIL);  // catches every press meant for the game
  Label(w, interstitial_, "Ad Title", {0, 300}, {1000, 160}, Localised("ads.advert", "ADVERT"), 110);
  Label(w, interstitial_, "Ad Message", {0, 80}, {960, 200},
        Localised("ads.interstitial", "An advert would play here."), 52);
  interstitialCountdown_ = Label(w, interstitial_, "Ad Close Countdown", {0, -200}, {600, 100}, "", 52);
  interstitialClose_ = Node(w, interstitial_, "Ad Close Button", {0, -380}, {480, 150});
  interstitialClose_->AddComponent<Image>("rounded", CLOSE);
  interstitialClose_->AddComponent<Button>()->onClick.AddListener([this] { CloseInterstitial(); });
  Label(w, interstitialClose_, "Ad Close Text", {0, 0}, {460, 150}, Localised("default.close", "CLOSE"), 60);
  interstitial_->SetActive(false);

  // The rewarded video: a countdown; closing early forfeits the reward.
  rewarded_ = FullScreen(w, root_, "Ad Rewarded Video");
  rewarded_->AddComponent<Image>("", VEIL);
  Label(w, rewarded_, "Ad Video Title", {0, 420}, {1000, 160}, Localised("ads.advert", "ADVERT"), 110);
  Label(w, rewarded_, "Ad Video Message", {0, 240}, {960, 200},
        Localised("ads.rewarded", "Watch to the end for your reward"), 52);
  rewardedCountdown_ = Label(w, rewarded_, "Ad Video Countdown", {0, -20}, {400, 260}, "", 220);
  rewardedClose_ = Node(w, rewarded_, "Ad Video Close Button", {0, -380}, {480, 150});
  rewardedClose_->AddComponent<Image>("rounded", CLOSE);
  rewardedClose_->AddComponent<Button>()->onClick.AddListener([this] { FinishVideo(false); });
  Label(w, rewardedClose_, "Ad Video Close Text", {0, 0}, {460, 150}, Localised("default.close", "CLOSE"), 60);
  rewarded_->SetActive(false);
}

// Called for destroyed objects in general; only the canvas matters, because the other pointers
// lead to objects below it.
void OverlayAds::Forget(SceneObject* object) {
  if (object != root_) return;
  // The world is being torn down (or the canvas removed): nothing is shown from now on.
  root_ = banner_ = interstitial_ = interstitialClose_ = rewarded_ = rewardedClose_ = nullptr;
  interstitialCountdown_ = rewardedCountdown_ = nullptr;
  // A video that was up at this point never reports a result. With paused_ cleared, a later
  // EndOverlay will not write a time scale into the world.
  onResult_ = nullptr;
  paused_ = false;
}

void OverlayAds::PreloadInterstitial(const std::string&) {
  if (!adsOff_) interstitialLoaded_ = true;
}

void OverlayAds::PreloadRewardedVideo(const std::string&) {
  if (!adsOff_) rewardedLoaded_ = true;
}

bool OverlayAds::bannerVisible() const { return banner_ && banner_->activeSelf(); }
bool OverlayAds::interstitialShowing() const { return interstitial_ && interstitial_->activeSelf(); }
bool OverlayAds::rewardedShowing() const { return rewarded_ && rewarded_->activeSelf(); }

Button* OverlayAds::closeButton() const {
  if (interstitialShowing() && interstitialClose_->activeSelf()) return interstitialClose_->GetComponent<Button>();
  if (rewardedShowing()) return rewardedClose_->GetComponent<Button>();
  return nullptr;
}

void OverlayAds::ShowBanner(const std::string&) {
  if (adsOff_) return;
  bannerWanted_ = true;
  // Before Attach there is no banner yet; Build reads bannerWanted_ and shows it then.
  if (banner_) banner_->SetActive(true);
}

void OverlayAds::HideBanner() {
  bannerWanted_ = false;
  if (banner_) banner_->SetActive(false);
}

// The time scale is saved only on the first call. Were it saved again while paused, the stored
// value would become 0 and EndOverlay would leave the game standing still.
void OverlayAds::BeginOverlay() {
  if (paused_) return;
  pausedTimeScale_ = world_->time().timeScale;
  world_->time().timeScale = 0.0f;
  paused_ = true;
}

void OverlayAds::EndOverlay() {
  if (!paused_) return;
  world_->time().timeScale = pausedTimeScale_;
  paused_ = false;
}

void OverlayAds::ShowInterstitial(const std::string&) {
  // One overlay at a time; an advert over an advert helps nobody.
  if (adsOff_ || !root_ || interstitialShowing() || rewardedShowing()) return;
  TweenService* tweens = world_->services().tweens.get();
  BeginOverlay();
  interstitial_->SetActive(true);
  interstitialClose_->SetActive(false);
  // Without tweens nothing would ever bring up the close button, so it is there at once.
  if (!tweens) {
    interstitialClose_->SetActive(true);
    return;
  }
  interstitialCountdown_->text = std::to_string(int(INTERSTITIAL_CLOSE_DELAY));
  // Unscaled time is essential, since BeginOverlay has just set the time scale to 0 and a scaled
  // tween would not move. The text rounds up, so 1.2 s left reads 2.
  closeDelay_ = tweens
                    ->Value(INTERSTITIAL_CLOSE_DELAY, 0.0f, INTERSTITIAL_CLOSE_DELAY,
                            [this](float left) { interstitialCountdown_->text = std::to_string(int(std::ceil(left))); },
                            root_)
                    .SetUnscaledTime()
                    .OnComplete([this] {
                      interstitialCountdown_->text.clear();
                      interstitialClose_->SetActive(true);
                    });
}

void OverlayAds::CloseInterstitial() {
  if (!interstitialShowing()) return;
  interstitial_->SetActive(false);
  if (!rewardedShowing()) EndOverlay();
}

bool OverlayAds::IsRewardedVideoLoaded(const std::string&) const {
  return !adsOff_ && rewardedLoaded_ && root_ && !rewardedShowing();
}

void OverlayAds::ShowRewardedVideo(const std::string& provider, std::function<void(bool)> onResult) {
  if (!IsRewardedVideoLoaded(provider) || interstitialShowing()) {
    // Nothing to show: no reward, told a moment later as a real network would.
    if (onResult) Later([onResult = std::move(onResult)] { onResult(false); });
    return;
  }
  // The callback is stored and the overlay made active before the countdown starts, because
  // FinishVideo returns early unless the video is showing and takes its callback from onResult_.
  onResult_ = std::move(onResult);
  BeginOverlay();
  rewarded_->SetActive(true);
  secondsLeft_ = int(REWARDED_LENGTH);
  rewardedCountdown_->text = std::to_string(secondsLeft_);
  TweenService* tweens = world_->services().tweens.get();
  if (!tweens) {
    FinishVideo(true);
    return;
  }
  countdown_ = tweens
                   ->Value(REWARDED_LENGTH, 0.0f, REWARDED_LENGTH,
                           [this](float left) {
                             secondsLeft_ = int(std::ceil(left));
                             rewardedCountdown_->text = std::to_string(secondsLeft_);
                           },
                           root_)
                   .SetUnscaledTime()
                   .OnComplete([this] { FinishVideo(true); });
}

// Both endings meet here: the close button with false, the finished countdown with true. The first
// one hides the overlay, so the guard makes a second call do nothing and the result is given once.
void OverlayAds::FinishVideo(bool watched) {
  if (!rewardedShowing()) return;
  // Stops the countdown after an early close. Left running, a video closed after 1 s and reopened
  // at once would be ended as watched by the old tween about 4 s later.
  if (TweenService* tweens = world_->services().tweens.get()) tweens->Cancel(countdown_);
  countdown_ = {};
  rewarded_->SetActive(false);
  secondsLeft_ = 0;
  if (!interstitialShowing()) EndOverlay();
  // A real network reloads after a show; the next video is ready at once.
  std::function<void(bool)> result = std::move(onResult_);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  onResult_ = nullptr;
  // Called last, when the overlay is hidden and the time scale restored, so the callback may ask
  // for another advert without its new state being overwritten here.
  if (result) result(watched);
}

// A zero delay in unscaled time also runs while the game is paused. If no call can be scheduled,
// fn runs directly so that the asker still gets an answer; it is passed without a move because
// that fallback needs it.
void OverlayAds::Later(std::function<void()> fn) {
  TweenService* tweens = world_ ? world_->services().tweens.get() : nullptr;
  if (!tweens || !root_ || !tweens->DelayedCall(0.0f, fn, root_).SetUnscaledTime().valid()) fn();
}
