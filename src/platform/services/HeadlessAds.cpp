/*
 * Stands in for an ad network by logging the preload, show and hide calls and keeping the counters
 * and flags that tests read. A rewarded video travels as a Pending: whether it is shown is settled
 * at the request, whether it was watched in Finish. Finish runs at once or from Deliver, depending
 * on the delivery mode.
 */
#include "platform/services/HeadlessAds.h"

#include <algorithm>

HeadlessAds::HeadlessAds(AdSettings settings) : settings_(std::move(settings)) {}

void HeadlessAds::PreloadInterstitial(const std::string& provider) {
  calls_.push_back({Call::PRELOAD_INTERSTITIAL, provider});
}

void HeadlessAds::PreloadRewardedVideo(const std::string& provider) {
  calls_.push_back({Call::PRELOAD_REWARDED_VIDEO, provider});
}

void HeadlessAds::ShowInterstitial(const std::string& provider) {
  calls_.push_back({Call::SHOW_INTERSTITIAL, provider});
  if (!adsOff_) ++interstitialsShown_;
}

void HeadlessAds::ShowBanner(const std::string& provider) {
  calls_.push_back({Call::SHOW_BANNER, provider});
  if (!adsOff_) bannerVisible_ = true;
}

void HeadlessAds::HideBanner() {
  calls_.push_back({Call::HIDE_BANNER, ""});
  bannerVisible_ = false;
}

bool HeadlessAds::IsRewardedVideoLoaded(const std::string&) const { return rewardedAvailable_ && !adsOff_; }

void HeadlessAds::ShowRewardedVideo(const std::string& provider, std::function<void(bool)> onResult) {
  calls_.push_back({Call::SHOW_REWARDED_VIDEO, provider});
  // Availability is read now, so switching it off before Deliver does not turn a shown video into
  // an unshown one.
  Pending pending{IsRewardedVideoLoaded(provider), std::move(onResult)};
  if (pending.shown) ++rewardedShown_;
  if (delivery_ == Delivery::IMMEDIATE)
    Finish(std::move(pending));
  else
    pending_.push_back(std::move(pending));
}

void HeadlessAds::Finish(Pending pending) {
  bool watched = pending.shown && rewardedResult_;
  // Stored before the callback runs, so the callback already finds its own result in the list. A
  // video that was not shown reports false but leaves no entry.
  if (pending.shown) rewardedResults_.push_back(watched);
  if (pending.onResult) pending.onResult(watched);
}

int HeadlessAds::Deliver() {
  // A callback may show another video; that one waits for the next Deliver.
  std::vector<Pending> ready;
  // The swap also keeps the loop valid: a callback's push_back goes to the emptied pending_, not
  // to the vector being walked.
  ready.swap(pending_);
  for (auto& p : ready) Finish(std::move(p));
  return int(ready.size());
}

// Counts since the last ClearCalls, unlike the shown counters, which a clear leaves alone.
int HeadlessAds::CallCount(Call call) const {
  return int(std::count_if(calls_.begin(), calls_.end(), [&](const Record& r) { return r.call == call; }));
}

int HeadlessAds::CallCount(Call call, const std::string& provider) const {
  return int(std::count_if(calls_.begin(), calls_.end(),
                           [&](const Record& r) { return r.call == call && r.provider == provider; }));
}
