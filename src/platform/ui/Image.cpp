/*
 * Limits the fill share; NaN fails the comparison and becomes 0.
 */
#include "platform/ui/Image.h"

#include <algorithm>

void Image::SetFillAmount(float amount) { fillAmount_ = amount > 0.0f ? std::min(amount, 1.0f) : 0.0f; }
