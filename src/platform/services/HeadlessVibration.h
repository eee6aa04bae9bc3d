#pragma once
// Vibration without a motor: records the length of every request.
#include <vector>

#include "platform/services/VibrationService.h"

class HeadlessVibration : public VibrationService {
 public:
  void Vibrate(int milliseconds) override;

  const std::vector<int>& vibrations() const { return vibrations_; }
  void Clear() { vibrations_.clear(); }

 private:
  std::vector<int> vibrations_;
};
