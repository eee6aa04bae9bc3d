#pragma once
// Touch input in the browser: the canvas's touch events drive the UI pointer. The browser's GLFW
// turns a touch into a press at the last mouse position that never moves, so its own touch
// listeners are removed and the touches are read here instead. The first finger down drives the
// pointer until it lifts; other fingers are ignored (one pointer is all the game reads).
class UIInput;

class WebTouch {
 public:
  // canvas: the CSS selector of the game's canvas ("#canvas").
  WebTouch(UIInput& input, const char* canvas);
  ~WebTouch();
  WebTouch(const WebTouch&) = delete;
  WebTouch& operator=(const WebTouch&) = delete;

  static constexpr long NO_FINGER = -1;

  // For the event callbacks: type is EMSCRIPTEN_EVENT_TOUCH*, the touch's place in canvas CSS
  // pixels from the top left.
  void OnTouch(int type, long finger, double cssX, double cssY);

 private:
  UIInput& input_;
  const char* canvas_;
  long finger_ = NO_FINGER;  // the finger that drives the pointer
};
