#include "platform/render/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole steps, rounded down (with a little slack for float error).
float Steps(float scale) { return std::floor(scale / RenderScale::STEP + 1e-3f) * RenderScale::STEP; }

}  // namespace

void RenderScale::AddFrame(float seconds) {
  if (!(seconds > 0.0f) || seconds > GAP) return;
  frames_[size_t(count_++)] = seconds;
  if (count_ == WINDOW) Judge();
}

void RenderScale::Reset() {
  scale_ = MAX_SCALE;
  count_ = fitting_ = 0;
  wait_ = FIRST_WAIT;
  trying_ = false;
  lastMedian_ = fullMedian_ = 0.0f;
  holding_ = noGain_ = 0;
}

void RenderScale::SetScale(float scale) {
  scale = std::clamp(scale, MIN_SCALE, MAX_SCALE);
  if (std::abs(scale - scale_) < 1e-4f) return;
  scale_ = scale;
  ++changes_;
}

void RenderScale::Judge() {
  count_ = 0;
  ++windowsSinceFull_;
  std::array<float, WINDOW> sorted = frames_;
  std::nth_element(sorted.begin(), sorted.begin() + WINDOW / 2, sorted.end());
  const float median = lastMedian_ = sorted[WINDOW / 2];

  if (median > budget_ * LONG) {
    fitting_ = 0;
    if (trying_) {
      // The step just tried does not fit: back to the one that did, and wait longer to try again.
      trying_ = false;
      wait_ = std::min(wait_ * 2, LONGEST_WAIT);
      SetScale(scale_ - STEP);
      return;
    }
    if (scale_ >= MAX_SCALE) {
      if (holding_ > 0) {
        --holding_;
        return;
      }
      fullMedian_ = median;
      windowsSinceFull_ = 0;
    } else if (scale_ <= MIN_SCALE && fullMedian_ > 0.0f && windowsSinceFull_ <= 6 && median >= fullMedian_) {
      // Even a quarter of the pixels made the frames no faster: what holds them up is not the
      // pixels (and the offscreen pass costs its own). Full resolution then, for a long while.
      // Only at the bottom and twice running: frame times counted in display refreshes move in
      // coarse steps, and one window may catch a stall.
      if (++noGain_ >= 2) {
        fullMedian_ = 0.0f;
        noGain_ = 0;
        holding_ = LONGEST_WAIT;
        SetScale(MAX_SCALE);
      }
      return;
    }
    noGain_ = 0;
    // The load grew: at least one step down, else as far as the pixels must shrink.
    wait_ = FIRST_WAIT;
    SetScale(std::min(scale_ - STEP, Steps(scale_ * std::sqrt(budget_ / median))));
    return;
  }
  holding_ = 0;
  ++fitting_;
  if (trying_ && fitting_ >= 2) trying_ = false;  // the step fits: keep it
  if (scale_ >= MAX_SCALE) return;
  if (median < budget_ * ROOM) {
    // Room for certain: up towards most of the budget, at least a step.
    SetScale(std::max(Steps(scale_ + STEP + 1e-4f), Steps(scale_ * std::sqrt(budget_ * 0.8f / median))));
    fitting_ = 0;
  } else if (fitting_ >= wait_) {
    SetScale(Steps(scale_ + STEP + 1e-4f));
    trying_ = true;
    fitting_ = 0;
  }
}
