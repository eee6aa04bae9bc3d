#include "platform/ui/Text.h"

Text::Text() { raycastTarget = false; }

Text::Text(std::string text_, float fontSize_) : text(std::move(text_)), fontSize(fontSize_) { raycastTarget = false; }
