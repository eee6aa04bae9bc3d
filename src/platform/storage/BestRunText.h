#pragma once
// A best run as one line of plain text and back, for stores that keep text only (the page's
// journal in local storage): its numbers, then its skin, path and recording as base64, by commas.
// The level is not in it; the journal's key names it.
#include <string>

#include "platform/storage/BestRunStore.h"

namespace BestRunText {

std::string Write(const BestRun& run);
// False, with out left as it was, when text is not such a line (cut short, a number out of
// range, base64 that is not).
bool Read(const std::string& text, BestRun& out);

}  // namespace BestRunText
