/*
 * Gives the raw image its destructor, which does nothing extra.
 */
#include "platform/ui/RawImage.h"

RawImage::~RawImage() = default;
