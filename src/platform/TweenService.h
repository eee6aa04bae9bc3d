#pragma once
// Placeholder until the tween service lands: the loop calls Update once per frame.
class TweenService {
 public:
  void Update(float scaledDt, float unscaledDt) {}
};
