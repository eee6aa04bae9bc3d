#pragma once
// Vibration through the browser's vibration API. Where the browser has none (or refuses, as
// some do until the page was touched), a request does nothing.
#include "platform/services/VibrationService.h"

class WebVibration : public VibrationService {
 public:
  void Vibrate(int milliseconds) override;
};
