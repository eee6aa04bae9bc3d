/*
 * Hooks three window callbacks for as long as the object lives, passing left-button presses, drags
 * and focus loss to the UI.
 */
#include "platform/render/gl/GlInput.h"

#include "platform/render/gl/GlWindow.h"
#include "platform/ui/UIInput.h"

namespace {

constexpr int LEFT_BUTTON = 0;  // GLFW_MOUSE_BUTTON_LEFT; a tap arrives as this button

// Window units (y down) to framebuffer pixels (y up); HiDPI windows have more pixels than units.
Vec2 ToPixels(const GlWindow& window, Vec2 p) {
  Vec2 units = window.windowSize();
  Vec2 pixels = window.framebufferSize();
  Vec2 scale{units.x > 0 ? pixels.x / units.x : 1.0f, units.y > 0 ? pixels.y / units.y : 1.0f};
  // A click at (100, 50) in an 800 x 600 window with a 1600 x 1200 framebuffer becomes (200,
  // 1100).
  return {p.x * scale.x, pixels.y - p.y * scale.y};
}

}  // namespace

GlInput::GlInput(GlWindow& window, UIInput& input) : window_(window), input_(input) {
  window_.onMouseButton = [this](int button, bool pressed, Vec2 position) {
    if (button != LEFT_BUTTON) return;
    // The window may have been resized since the last per-frame call, so the size goes first.
    Update();
    Vec2 p = ToPixels(window_, position);
    if (pressed)
      input_.PointerDown(p);
    else
      input_.PointerUp(p);
  };
  window_.onCursorMove = [this](Vec2 position) {
    if (input_.pointerDown()) input_.PointerMove(ToPixels(window_, position));
  };
  window_.onFocus = [this](bool focused) {
    if (!focused) input_.CancelPointers();
  };
}

// The callbacks capture this object's address, so they must not outlive it; the window must still
// exist here.
GlInput::~GlInput() {
  window_.onMouseButton = nullptr;
  window_.onCursorMove = nullptr;
  window_.onFocus = nullptr;
}

void GlInput::Update() {
  input_.SetScreenSize(window_.framebufferSize());
  input_.SetTravelScale(window_.travelScale());
}
