/*
 * Both constructors turn off raycastTarget, which Graphic sets; the outline colour follows the
 * current letter colour.
 */
#include "platform/ui/Text.h"

#include "platform/ui/Contrast.h"

Text::Text() { raycastTarget = false; }

Text::Text(std::string text_, float fontSize_) : text(std::move(text_)), fontSize(fontSize_) { raycastTarget = false; }

Color Text::OutlineColor() const { return Contrast::InkAgainst(color); }
