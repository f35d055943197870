#pragma once
// The clip and transform state of one render, kept as a typed stack above cairo's own
// save/restore. A scene may pop a clip while a transform pushed after it is still open (or the
// reverse); the stack then removes exactly that entry and re-applies the ones above it, so the
// other kind of state survives. A pop with nothing of its kind open is ignored.
#include <cairo.h>

#include <vector>

#include "platform/ui/scene/scene.hpp"

namespace varn_ui::raster {

enum class StateKind : unsigned char { Clip, Transform };

class StateStack {
 public:
  explicit StateStack(cairo_t* cairo) : cairo_(cairo) {}
  // Leaves cairo as it found it.
  ~StateStack();
  StateStack(const StateStack&) = delete;
  StateStack& operator=(const StateStack&) = delete;

  void push_clip(const scene::PushClip& clip);
  void push_transform(const scene::PushTransform& transform);
  void pop(StateKind kind);
  std::size_t depth() const { return entries_.size(); }

 private:
  struct Entry {
    StateKind kind = StateKind::Clip;
    // A clip is a region of the device: it is re-applied under the matrix it was pushed with,
    // even when a transform below it has gone since.
    cairo_matrix_t clip_matrix{};
    scene::PushClip clip;
    scene::PushTransform transform;
  };
  void apply(const Entry& entry);

  cairo_t* cairo_;
  std::vector<Entry> entries_;
};

// The rounded-rectangle path every fill, outline and clip uses.
void rounded_rect_path(cairo_t* cairo, const scene::Rect& rect, double radius);

}  // namespace varn_ui::raster
