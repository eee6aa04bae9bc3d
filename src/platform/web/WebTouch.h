#pragma once
// Touch input in the browser: the canvas's touch events drive the UI's pointers, one for each
// finger (the UI decides which finger counts). The browser's GLFW turns a touch into a press at
// the last mouse position that never moves, so its own touch listeners are removed and the
// touches are read here instead. Fingers get pointer ids from 1 up; the mouse is pointer 0.
class UIInput;

class WebTouch {
 public:
  // canvas: the CSS selector of the game's canvas ("#canvas").
  WebTouch(UIInput& input, const char* canvas);
  ~WebTouch();
  WebTouch(const WebTouch&) = delete;
  WebTouch& operator=(const WebTouch&) = delete;

  // For the event callbacks: type is EMSCRIPTEN_EVENT_TOUCH*, the touch's place in canvas CSS
  // pixels from the top left.
  void OnTouch(int type, long finger, double cssX, double cssY);

 private:
  UIInput& input_;
  const char* canvas_;
};
