#pragma once
// Turns the window's mouse (and touch, which reaches us as the same mouse events) into UIInput
// presses, moves and releases: window coordinates become framebuffer pixels with y counted up
// from the bottom-left corner.
class GlWindow;
class UIInput;

class GlInput {
 public:
  GlInput(GlWindow& window, UIInput& input);
  ~GlInput();
  GlInput(const GlInput&) = delete;
  GlInput& operator=(const GlInput&) = delete;

  // Tells the UI the framebuffer size; call once a frame (the window may have been resized).
  void Update();

 private:
  GlWindow& window_;
  UIInput& input_;
};
