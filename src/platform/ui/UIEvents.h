#pragma once
// What the UI layer tells components: callback lists of buttons and toggles, and the pointer
// events of clicks and drags.
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

// A list of callbacks. Listeners may add or remove listeners (themselves included) while the
// event runs: removed ones are skipped at once, added ones are first called by the next Invoke.
template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  int AddListener(Listener listener) {
    // While the event runs the list must not move: a running listener lives in it.
    (invoking_ > 0 ? added_ : entries_).push_back({nextId_, false, std::move(listener)});
    return nextId_++;
  }
  void RemoveListener(int id) {
    for (auto* list : {&entries_, &added_})
      for (auto& e : *list)
        if (e.id == id) e.removed = true;
    Compact();
  }
  void RemoveAllListeners() {
    for (auto* list : {&entries_, &added_})
      for (auto& e : *list) e.removed = true;
    Compact();
  }
  int listenerCount() const {
    int n = 0;
    for (const auto* list : {&entries_, &added_})
      for (const auto& e : *list) n += e.removed ? 0 : 1;
    return n;
  }
  void Invoke(Args... args) {
    ++invoking_;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i].removed && entries_[i].fn) entries_[i].fn(args...);
    --invoking_;
    Compact();
  }

 private:
  struct Entry {
    int id;
    bool removed;  // a running listener must not be destroyed under itself: erased afterwards
    Listener fn;
  };
  void Compact() {
    if (invoking_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    for (auto& e : added_)
      if (!e.removed) entries_.push_back(std::move(e));
    added_.clear();
  }
  std::vector<Entry> entries_;
  std::vector<Entry> added_;  // added while the event ran
  int nextId_ = 1;
  int invoking_ = 0;
};

// Screen pixels, origin at the bottom-left corner of the window and y up, so that a drag upwards
// has a positive delta y.
struct PointerEvent {
  Vec2 position{0.0f};       // where the pointer is now
  Vec2 delta{0.0f};          // its movement since the previous event of this press
  Vec2 pressPosition{0.0f};  // where it went down
  int pointerId = 0;
  // Travel units per screen pixel: what a movement of the hand is worth whatever the screen's
  // density (see UIInput::SetTravelScale). delta * travelScale is the same for the same swipe on
  // every screen.
  float travelScale = 1.0f;
};

// Implemented by components that follow drags. The element pressed, or the nearest of its parents
// that carries such a component, receives the drag.
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void OnBeginDrag(const PointerEvent& event) {}
  virtual void OnDrag(const PointerEvent& event) {}
  virtual void OnEndDrag(const PointerEvent& event) {}
};

// Implemented by components that react to a press and release without a drag (buttons, toggles).
class ClickHandler {
 public:
  virtual ~ClickHandler() = default;
  virtual void OnPointerClick(const PointerEvent& event) = 0;
  // The pointer went down on it (true), or that press ended, clicked or not (false, before the
  // release is looked at): for a pressed look only, the click comes through OnPointerClick.
  virtual void OnPointerPress(bool down) {}
};
