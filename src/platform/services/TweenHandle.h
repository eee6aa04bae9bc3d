#pragma once
// What a tween call gives back: the tween's id, and settings for it while it is being set up.
//
//   tweens.Fade(group, 0.0f, 0.5f).SetEase(Ease::BACK_OUT).OnComplete([this] { Hide(); });
//
// The settings apply to a tween that is still running (a delay only before it has begun); on an
// invalid handle, or once the tween is over, they do nothing.
#include "platform/services/Easing.h"
#include "platform/services/Tween.h"

class TweenService;

class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle(TweenService* service, TweenId id) : service_(service), id_(id) {}

  TweenId id() const { return id_; }
  bool valid() const { return id_.valid(); }
  operator TweenId() const { return id_; }

  TweenHandle& SetEase(Ease ease);
  // Seconds to wait before the tween begins; its start value is taken when it begins.
  TweenHandle& SetDelay(float seconds);
  // Real time instead of scaled time.
  TweenHandle& SetUnscaledTime(bool unscaled = true);
  // Runs once, after the value has been set to the target; not when the tween is cancelled.
  // A lambda capturing up to 48 bytes is kept without a heap allocation.
  TweenHandle& OnComplete(TweenFunction<void()> fn);

 private:
  TweenService* service_ = nullptr;
  TweenId id_;
};
