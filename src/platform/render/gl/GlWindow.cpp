#include "platform/render/gl/GlWindow.h"

#define GLFW_INCLUDE_ES3
#include <GLFW/glfw3.h>

#include <algorithm>

#include "platform/ui/UIInput.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#endif

namespace {

std::string gLastError;
int gOpenWindows = 0;

void OnError(int code, const char* description) {
  gLastError = description ? description : "unknown error";
  (void)code;
}

GlWindow* Owner(GLFWwindow* w) { return static_cast<GlWindow*>(glfwGetWindowUserPointer(w)); }

void OnMouseButton(GLFWwindow* w, int button, int action, int mods) {
  (void)mods;
  if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
  GlWindow* owner = Owner(w);
  // The press happened where the last cursor event left the pointer. Asking the system instead
  // gives where it is now: on a quick flick the move is already queued behind the press, the press
  // lands at the end of the flick and the drag is lost.
  if (!owner->cursorKnown()) {
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    owner->DispatchCursorPos(x, y);
  }
  owner->DispatchMouseButton(button, action == GLFW_PRESS);
}

void OnCursorPos(GLFWwindow* w, double x, double y) { Owner(w)->DispatchCursorPos(x, y); }

void OnFocus(GLFWwindow* w, int focused) { Owner(w)->DispatchFocus(focused == GLFW_TRUE); }

void OnIconify(GLFWwindow* w, int iconified) { Owner(w)->DispatchIconify(iconified == GLFW_TRUE); }

}  // namespace

GlWindow::~GlWindow() { Close(); }

std::string GlWindow::LastError() { return gLastError.empty() ? "unknown error" : gLastError; }

bool GlWindow::Open(const Options& options, std::string& error) {
  Close();
#ifdef __EMSCRIPTEN__
  // The command-line program under Node has no page to draw on; its GLFW would fail on the
  // missing window object rather than report it.
  if (!EM_ASM_INT({ return typeof document !== 'undefined'; })) {
    error = "no page to draw on";
    return false;
  }
#endif
  glfwSetErrorCallback(OnError);
  gLastError.clear();
  if (!glfwInit()) {
    error = LastError();
    return false;
  }
  initialised_ = true;
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
#ifdef GLFW_SCALE_TO_MONITOR  // the browser's GLFW has none; the page scales the canvas itself
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
#endif

  GLFWmonitor* monitor = nullptr;
  int width = std::max(options.width, 1), height = std::max(options.height, 1);
  if (options.fullscreen) {
    monitor = glfwGetPrimaryMonitor();
    if (const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr) {
      width = mode->width;
      height = mode->height;
    }
  }
  window_ = glfwCreateWindow(width, height, options.title.c_str(), monitor, nullptr);
  if (!window_) {
    error = "cannot open an OpenGL ES 3.0 window: " + LastError();
    glfwTerminate();
    initialised_ = false;
    return false;
  }
  ++gOpenWindows;
  glfwSetWindowUserPointer(window_, this);
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(options.vsync ? 1 : 0);
  glfwSetMouseButtonCallback(window_, OnMouseButton);
  glfwSetCursorPosCallback(window_, OnCursorPos);
  glfwSetWindowFocusCallback(window_, OnFocus);
  glfwSetWindowIconifyCallback(window_, OnIconify);
  return true;
}

void GlWindow::Close() {
  if (window_) {
    glfwDestroyWindow(window_);
    window_ = nullptr;
    --gOpenWindows;
  }
  if (initialised_) {
    // GLFW is process-wide: the last window out switches it off.
    if (gOpenWindows == 0) glfwTerminate();
    initialised_ = false;
  }
}

void GlWindow::PollEvents() {
  if (window_) glfwPollEvents();
}

void GlWindow::WaitEvents(double seconds) {
  if (window_) glfwWaitEventsTimeout(seconds);
}

void GlWindow::SwapBuffers() {
  if (window_) glfwSwapBuffers(window_);
}

bool GlWindow::ShouldClose() const { return !window_ || glfwWindowShouldClose(window_); }

void GlWindow::SetShouldClose(bool close) {
  if (window_) glfwSetWindowShouldClose(window_, close ? GLFW_TRUE : GLFW_FALSE);
}

#ifdef __EMSCRIPTEN__
// In the browser the page sizes the canvas (see the page's front end); GLFW does not hear of it.
// Its mouse positions are in the canvas's pixels, so window and framebuffer are the same size.
Vec2 GlWindow::windowSize() const { return framebufferSize(); }

Vec2 GlWindow::framebufferSize() const {
  int w = 0, h = 0;
  if (window_) emscripten_get_canvas_element_size("#canvas", &w, &h);
  return {float(w), float(h)};
}

float GlWindow::travelScale() const {
  int w = 0, h = 0;
  double cssWidth = 0.0, cssHeight = 0.0;
  emscripten_get_canvas_element_size("#canvas", &w, &h);
  emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
  float cssPerPixel = h > 0 && cssHeight > 0.0 ? float(cssHeight / h) : 1.0f;
  return cssPerPixel * UIInput::TRAVEL_PER_CSS_PIXEL;
}
#else
Vec2 GlWindow::windowSize() const {
  int w = 0, h = 0;
  if (window_) glfwGetWindowSize(window_, &w, &h);
  return {float(w), float(h)};
}

Vec2 GlWindow::framebufferSize() const {
  int w = 0, h = 0;
  if (window_) glfwGetFramebufferSize(window_, &w, &h);
  return {float(w), float(h)};
}

float GlWindow::travelScale() const {
  float x = 1.0f, y = 1.0f;
  if (window_) glfwGetWindowContentScale(window_, &x, &y);
  return y > 0.0f ? 1.0f / y : 1.0f;
}
#endif

double GlWindow::Time() const { return glfwGetTime(); }

void GlWindow::DispatchMouseButton(int button, bool pressed) {
  if (onMouseButton) onMouseButton(button, pressed, cursor_);
}

void GlWindow::DispatchCursorPos(double x, double y) {
  Vec2 p{float(x), float(y)};
  if (p == cursor_ && cursorKnown_) return;
  cursorKnown_ = true;
  cursor_ = p;
  if (onCursorMove) onCursorMove(p);
}

void GlWindow::DispatchFocus(bool focused) {
  if (onFocus) onFocus(focused);
}

void GlWindow::DispatchIconify(bool iconified) {
  if (onIconify) onIconify(iconified);
}
