/*
 * An abstract interface for requesting a vibration of a given length in milliseconds.
 */
#pragma once

class VibrationService {
 public:
  virtual ~VibrationService() = default;
  virtual void Vibrate(int milliseconds) = 0;
};
