#include "platform/web/WebTouch.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "platform/core/Math.h"
#include "platform/ui/UIInput.h"

namespace {

EM_BOOL OnTouchEvent(int type, const EmscriptenTouchEvent* e, void* user) {
  auto* touch = static_cast<WebTouch*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (t.isChanged) touch->OnTouch(type, t.identifier, double(t.targetX), double(t.targetY));
  }
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

}  // namespace

WebTouch::WebTouch(UIInput& input, const char* canvas) : input_(input), canvas_(canvas) {
  // GLFW's listeners, added when it opened the window.
  EM_ASM({
    var c = Module['canvas'];
    c.removeEventListener('touchmove', GLFW.onMousemove, true);
    c.removeEventListener('touchstart', GLFW.onMouseButtonDown, true);
    c.removeEventListener('touchcancel', GLFW.onMouseButtonUp, true);
    c.removeEventListener('touchend', GLFW.onMouseButtonUp, true);
  });
  emscripten_set_touchstart_callback(canvas_, this, EM_TRUE, OnTouchEvent);
  emscripten_set_touchmove_callback(canvas_, this, EM_TRUE, OnTouchEvent);
  emscripten_set_touchend_callback(canvas_, this, EM_TRUE, OnTouchEvent);
  emscripten_set_touchcancel_callback(canvas_, this, EM_TRUE, OnTouchEvent);
}

WebTouch::~WebTouch() {
  emscripten_set_touchstart_callback(canvas_, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(canvas_, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(canvas_, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(canvas_, nullptr, EM_TRUE, nullptr);
}

void WebTouch::OnTouch(int type, long finger, double cssX, double cssY) {
  // The browser's touch identifiers are small and stay with the finger until it lifts.
  const int pointer = int(finger % 1000000) + 1;
  // CSS pixels from the top left to the canvas's own pixels from the bottom left, as the UI reads
  // the screen.
  int width = 0, height = 0;
  double cssWidth = 0.0, cssHeight = 0.0;
  emscripten_get_canvas_element_size(canvas_, &width, &height);
  emscripten_get_element_css_size(canvas_, &cssWidth, &cssHeight);
  float sx = cssWidth > 0.0 ? float(width / cssWidth) : 1.0f;
  float sy = cssHeight > 0.0 ? float(height / cssHeight) : 1.0f;
  Vec2 p{float(cssX) * sx, float(height) - float(cssY) * sy};
  // A swipe is measured in CSS pixels, so a sharper screen squeezes no more for the same thumb.
  input_.SetTravelScale(sy > 0.0f ? UIInput::TRAVEL_PER_CSS_PIXEL / sy : 1.0f);
  switch (type) {
    case EMSCRIPTEN_EVENT_TOUCHSTART:
      input_.PointerDown(p, pointer);
      break;
    case EMSCRIPTEN_EVENT_TOUCHMOVE:
      input_.PointerMove(p, pointer);
      break;
    case EMSCRIPTEN_EVENT_TOUCHEND:
      input_.PointerUp(p, pointer);
      break;
    default:  // cancelled: the browser took the touch over
      input_.CancelPointer(pointer);
      break;
  }
}
