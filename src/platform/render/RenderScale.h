#pragma once
// The frame budget: which share of the screen's resolution the 3D scene is drawn at, so that a
// frame fits. Fed the length of every frame, it judges them WINDOW at a time by their median
// (a single hitch does not count): frames that run long lower the scale at once, about as far as
// the pixels must shrink to fit (the cost of a frame grows with the square of the scale), never
// below MIN_SCALE. Frames with plenty of room raise it the same way; frames that merely fit
// (a display's refresh caps what can be measured) raise it one step after a wait; a step that
// does not fit goes back at once and doubles the wait before the next try, so the scale settles
// instead of swinging. Where even half the scale makes the frames no faster than they were at
// full resolution just before (two windows running), the scaling does not pay: back to full
// resolution, held there for the longest wait. Multisampling is worth its cost only near full
// resolution: off below MSAA_MIN_SCALE.
#include <array>

class RenderScale {
 public:
  static constexpr float MIN_SCALE = 0.5f;
  static constexpr float MAX_SCALE = 1.0f;
  static constexpr float STEP = 0.05f;           // scales are whole steps, so targets are rarely remade
  static constexpr float MSAA_MIN_SCALE = 0.75f;
  static constexpr int WINDOW = 30;              // frames judged together (half a second at 60 Hz)
  static constexpr float LONG = 1.2f;            // a median over budget × LONG runs long
  static constexpr float ROOM = 0.6f;            // a median under budget × ROOM has plenty of room
  static constexpr int FIRST_WAIT = 4;           // windows that fit before a one-step raise
  static constexpr int LONGEST_WAIT = 64;
  static constexpr float GAP = 0.25f;            // a longer frame is the app coming back, not load

  explicit RenderScale(float budgetSeconds = 1.0f / 60.0f) : budget_(budgetSeconds) {}

  // One frame's length in seconds.
  void AddFrame(float seconds);
  // Starts over at full resolution.
  void Reset();

  float scale() const { return scale_; }
  static bool MsaaAt(float scale) { return scale >= MSAA_MIN_SCALE; }
  bool msaa() const { return MsaaAt(scale_); }
  float budget() const { return budget_; }
  // The median of the last window judged, in seconds (0 before the first).
  float lastMedian() const { return lastMedian_; }
  int changes() const { return changes_; }

 private:
  void Judge();
  void SetScale(float scale);

  float budget_;
  float scale_ = MAX_SCALE;
  std::array<float, WINDOW> frames_{};
  int count_ = 0;
  float lastMedian_ = 0.0f;
  int fitting_ = 0;  // windows in a row that fit
  int wait_ = FIRST_WAIT;
  bool trying_ = false;  // the last change was a one-step raise not yet shown to fit
  float fullMedian_ = 0.0f;  // the long median at full resolution that sent the scale down
  int windowsSinceFull_ = 0;  // it compares only with the first windows after (the load moves on)
  int holding_ = 0;          // windows left at full resolution after the scaling did not pay
  int noGain_ = 0;           // windows in a row at the lowest scale that were no faster than full
  int changes_ = 0;
};
