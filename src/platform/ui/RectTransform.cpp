/*
 * Works out where a UI rectangle lies by combining its own size, pivot and anchor with the
 * rectangle of its parent. Sizes are resolved upwards: a stretched element asks ParentRect, which
 * may ask the parent's own rectSize in turn. Hit tests undo the matrix from ObjectToCanvas and
 * compare in the element's own space. Nothing is cached, so a change to any ancestor takes effect
 * on the next call.
 */
#include "platform/ui/RectTransform.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/Canvas.h"

RectTransform::~RectTransform() {
  if (object()) world().ComponentGone(this);
}

Vec3 RectTransform::localPosition() const { return object()->localPosition(); }
void RectTransform::SetLocalPosition(const Vec3& p) { object()->SetLocalPosition(p); }
Vec2 RectTransform::anchoredPosition() const { return Vec2(object()->localPosition()); }
void RectTransform::SetAnchoredPosition(const Vec2& p) {
  object()->SetLocalPosition(Vec3(p, object()->localPosition().z));
}

Vec2 RectTransform::rectSize() const {
  Vec2 s = size;
  if (stretchWidth || stretchHeight) {
    Vec2 pmin, pmax;
    ParentRect(object() ? object()->parent() : nullptr, pmin, pmax);
    if (stretchWidth) s.x += pmax.x - pmin.x;
    if (stretchHeight) s.y += pmax.y - pmin.y;
  }
  return s;
}

// With size 100 x 100 and pivot (0, 0.5), the corners are (0, -50) and (100, 50).
Vec2 RectTransform::rectMin() const { return -pivot * rectSize(); }
Vec2 RectTransform::rectMax() const { return (Vec2(1.0f) - pivot) * rectSize(); }

Canvas* RectTransform::canvas() const {
  for (const SceneObject* o = object(); o; o = o->parent())
    if (Canvas* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

void RectTransform::ParentRect(const SceneObject* parent, Vec2& min, Vec2& max) {
  min = max = Vec2(0.0f);
  if (!parent) return;
  // The canvas is checked first, so an object with both components offers its children the
  // canvas's extent.
  if (const Canvas* c = parent->GetComponent<Canvas>()) {
    max = c->size() * 0.5f;
    min = -max;
  } else if (const RectTransform* r = parent->GetComponent<RectTransform>()) {
    min = r->rectMin();
    max = r->rectMax();
  }
}

Mat4 RectTransform::ObjectToCanvas(const SceneObject* object) {
  Mat4 m(1.0f);
  for (const SceneObject* o = object; o; o = o->parent()) {
    if (o->GetComponent<Canvas>()) break;  // the canvas root is the frame of its units
    Vec3 offset = o->localPosition();
    if (const RectTransform* r = o->GetComponent<RectTransform>()) {
      Vec2 pmin, pmax;
      ParentRect(o->parent(), pmin, pmax);
      // In a parent reaching from -100 to 100, an anchor share of 0.75 lands at -100 + 0.75 * 200
      // = 50.
      offset += Vec3(pmin + r->anchor * (pmax - pmin), 0.0f);
    }
    Mat4 local = glm::translate(Mat4(1.0f), offset) * glm::mat4_cast(o->localRotation()) *
                 glm::scale(Mat4(1.0f), o->localScale());
    // The walk goes upwards, so each parent's transform multiplies from the left and applies after
    // those below it.
    m = local * m;
  }
  return m;
}

Mat4 RectTransform::LocalToCanvas() const { return ObjectToCanvas(object()); }

bool RectTransform::ContainsCanvasPoint(const Vec2& point) const {
  // Only the plane of the canvas matters: a flat (z scale 0) element is still hit.
  Mat4 m = LocalToCanvas();
  // glm indexes by column and then row, so b is what local y adds to canvas x.
  float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
  float det = a * d - b * c;
  // An element scaled to nothing along x or y has no inverse and cannot be hit.
  if (std::abs(det) < 1e-12f) return false;
  Vec2 q = point - Vec2(m[3][0], m[3][1]);
  Vec2 local((d * q.x - b * q.y) / det, (-c * q.x + a * q.y) / det);
  Vec2 lo = rectMin(), hi = rectMax();
  return local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y;
}
