#pragma once
// The desktop window: GLFW with an OpenGL ES 3.0 context, portrait by default, resizable, with
// vsync. Pointer events reach listeners in window coordinates (origin top-left, y down, in the
// window's screen units); the framebuffer may have more pixels than that on HiDPI screens.
//
// The GLFW callbacks only forward to the Dispatch* methods, so a test can feed the very same
// path without a real mouse.
#include <functional>
#include <string>

#include "platform/core/Math.h"

struct GLFWwindow;

class GlWindow {
 public:
  struct Options {
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool visible = true;  // hidden windows still render (screenshots, benchmarks)
    bool vsync = true;
    std::string title = "Squish Run";
  };

  GlWindow() = default;
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // Opens the window and makes its context current. False with a one-line reason when there is
  // no display or no OpenGL ES 3.0 context to be had.
  bool Open(const Options& options, std::string& error);
  void Close();
  bool isOpen() const { return window_ != nullptr; }

  void PollEvents();
  // Sleeps until an event comes or the seconds pass (a minimised game needs no frames).
  void WaitEvents(double seconds);
  void SwapBuffers();
  bool ShouldClose() const;
  void SetShouldClose(bool close);

  // Sizes: the window in screen units, the framebuffer in pixels.
  Vec2 windowSize() const;
  Vec2 framebufferSize() const;
  // Travel units per framebuffer pixel (UIInput::SetTravelScale): the window's own scale on the
  // desktop (a pixel of a screen at twice the normal density is half a unit), CSS pixels in the
  // browser, whatever the device's pixel ratio.
  float travelScale() const;
  // Seconds since GLFW started.
  double Time() const;

  // Listeners, in window coordinates.
  std::function<void(int button, bool pressed, Vec2 position)> onMouseButton;
  std::function<void(Vec2 position)> onCursorMove;
  std::function<void(bool focused)> onFocus;
  // Minimised (true) or shown again (false).
  std::function<void(bool iconified)> onIconify;

  // What the GLFW callbacks call; tests call them to stand in for the mouse.
  void DispatchMouseButton(int button, bool pressed);
  void DispatchCursorPos(double x, double y);
  void DispatchFocus(bool focused);
  void DispatchIconify(bool iconified);

  GLFWwindow* handle() const { return window_; }
  // Whether a cursor event has told where the pointer is yet.
  bool cursorKnown() const { return cursorKnown_; }

  // A one-line reason from GLFW's last error, for messages.
  static std::string LastError();

 private:
  GLFWwindow* window_ = nullptr;
  Vec2 cursor_{0.0f};
  bool cursorKnown_ = false;
  bool initialised_ = false;
};
