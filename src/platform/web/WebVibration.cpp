/*
 * Hands positive durations to navigator.vibrate; zero is dropped here, since the browser would
 * take it as a stop.
 */
#include "platform/web/WebVibration.h"

#include <emscripten/emscripten.h>

void WebVibration::Vibrate(int milliseconds) {
  if (milliseconds <= 0) return;
  EM_ASM({
    try {
      if (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') navigator.vibrate($0);
    } catch (e) {
    }
  }, milliseconds);
}
