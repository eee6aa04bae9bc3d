/*
 * Defines the RawImage destructor out of line, with default behaviour.
 */
#include "platform/RawImage.h"

RawImage::~RawImage() = default;
