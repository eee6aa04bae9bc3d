/*
 * Records each requested duration in call order instead of vibrating anything.
 */
#include "platform/HeadlessVibration.h"

void HeadlessVibration::Vibrate(int milliseconds) { vibrations_.push_back(milliseconds); }
