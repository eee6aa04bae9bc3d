/*
 * Splits a recording into lines and plays it one frame per Step. NextLine gives most lines whole
 * to the driver, but leaves the work of a frames or drags line in framesLeft_ or drags_, which
 * Step uses up before reading on. Start runs lines until such work is waiting or the film ends.
 */
#include "app/ReplayFilm.h"

#include <climits>
#include <cmath>

#include "app/Driver.h"
#include "platform/core/JsonCheck.h"

using Json = nlohmann::json;

ReplayFilm::ReplayFilm(Driver& driver, const std::string& text) : driver_(driver) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts, and blank lines are kept so that line numbers
    // match the text.
    if (end == std::string::npos) end = text.size();
    lines_.push_back(text.substr(at, end - at));
    at = end + 1;
  }
}

bool ReplayFilm::Fail(const std::string& why) {
  error_ = "line " + std::to_string(line_) + ": " + why;
  mismatch_ = driver_.digestMismatch();
  over_ = true;
  return false;
}

bool ReplayFilm::Start() {
  // NextLine returns false both at the end and on a failure; only a failure leaves an error text.
  while (!over_ && framesLeft_ == 0 && !drags_)
    if (!NextLine()) return error_.empty();
  return true;
}

bool ReplayFilm::NextLine() {
  if (next_ >= lines_.size()) {
    over_ = true;
    return false;
  }
  const std::string& text = lines_[next_++];
  // Already moved past this line, so it is the line's number counted from 1.
  line_ = next_;
  if (text.size() > Driver::MAX_LINE_BYTES)
    return Fail("the line is longer than " + std::to_string(Driver::MAX_LINE_BYTES) + " bytes");
  // The frames and drags lines a recording writes, taken apart; anything else (and any of those
  // that is not as a recording writes it) runs whole, with the driver's own checks.
  Json j;
  JsonCheck check("");
  if (check.Parse(text, j) && j.is_object() && j.size() == 1) {
    const std::string& name = j.begin().key();
    const Json& v = j.begin().value();
    if (name == "frames" && v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT_MAX)) {
      // A count of 0 leaves nothing to step through, and the next line is read.
      framesLeft_ = int64_t(v.get<uint64_t>());
      return true;
    }
    if (name == "drags" && v.is_array() && v.size() <= Driver::MAX_DRAGS_PER_LINE) {
      bool fine = true;
      for (const Json& d : v) fine = fine && (d.is_null() || (d.is_number() && std::fabs(d.get<double>()) <= Driver::MAX_DRAG_PIXELS));
      if (fine) {
        drags_ = v;
        dragIndex_ = 0;
        return true;
      }
    }
  }
  std::string why;
  if (!driver_.Run(text, why)) return Fail(why);
  return true;
}

bool ReplayFilm::Step() {
  while (!over_) {
    if (framesLeft_ > 0) {
      --framesLeft_;
      driver_.Frames(1);
      ++frames_;
      return true;
    }
    if (drags_ && dragIndex_ < drags_->size()) {
      const Json& d = (*drags_)[dragIndex_++];
      // The drag goes in before its frame runs; a null entry runs the frame alone.
      if (!d.is_null() && !driver_.SendDrag(0.0f, float(d.get<double>())))
        return Fail("drags[" + std::to_string(dragIndex_ - 1) + "]: the drag surface is not up");
      driver_.Frames(1);
      ++frames_;
      return true;
    }
    drags_.reset();
    if (!NextLine()) return false;
  }
  return false;
}
