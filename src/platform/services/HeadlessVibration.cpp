/*
 * Appends the requested lengths unchecked and in call order, zero and negative ones included.
 */
#include "platform/services/HeadlessVibration.h"

void HeadlessVibration::Vibrate(int milliseconds) { vibrations_.push_back(milliseconds); }
