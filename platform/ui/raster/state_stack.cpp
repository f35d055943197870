/*
 * Builds rounded rectangle paths and keeps the nested clips and transforms of a cairo context. An
 * entry corresponds to one cairo_save, so the stack and cairo's own saved states must stay in
 * step. Popping can remove an entry from the middle: cairo is unwound to that point and the newer
 * entries are applied again.
 */
#include "platform/ui/raster/state_stack.hpp"

#include <algorithm>
#include <numbers>

namespace varn_ui::raster {

void rounded_rect_path(cairo_t* cairo, const scene::Rect& rect, double radius) {
  const double r = scene::clamp_radius(rect, radius);
  if (r <= 0.0) {
    cairo_rectangle(cairo, rect.x0, rect.y0, rect.width(), rect.height());
    return;
  }
  constexpr double quarter = std::numbers::pi / 2.0;
  // Prevents a line from an earlier point to the first arc. The arcs start at the top right
  // corner, and cairo joins them with the straight sides.
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, rect.x1 - r, rect.y0 + r, r, -quarter, 0.0);
  cairo_arc(cairo, rect.x1 - r, rect.y1 - r, r, 0.0, quarter);
  cairo_arc(cairo, rect.x0 + r, rect.y1 - r, r, quarter, 2.0 * quarter);
  cairo_arc(cairo, rect.x0 + r, rect.y0 + r, r, 2.0 * quarter, 3.0 * quarter);
  cairo_close_path(cairo);
}

StateStack::~StateStack() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    cairo_restore(cairo_);
  }
}

// Saves first, so that one restore undoes the whole entry.
void StateStack::apply(const Entry& entry) {
  cairo_save(cairo_);
  switch (entry.kind) {
    case StateKind::Clip: {
      cairo_matrix_t current;
      cairo_get_matrix(cairo_, &current);
      // Uses the matrix from the time of the push. If a translation by 10 was popped since, a clip
      // from 0 to 50 still covers 10 to 60 when applied again.
      cairo_set_matrix(cairo_, &entry.clip_matrix);
      cairo_new_path(cairo_);
      rounded_rect_path(cairo_, entry.clip.rect, entry.clip.radius);
      cairo_clip(cairo_);
      cairo_set_matrix(cairo_, &current);
      break;
    }
    case StateKind::Transform:
      cairo_translate(cairo_, entry.transform.dx, entry.transform.dy);
      cairo_scale(cairo_, entry.transform.scale_x, entry.transform.scale_y);
      break;
  }
}

void StateStack::push_clip(const scene::PushClip& clip) {
  Entry entry{.kind = StateKind::Clip, .clip_matrix = {}, .clip = clip, .transform = {}};
  cairo_get_matrix(cairo_, &entry.clip_matrix);
  apply(entry);
  entries_.push_back(entry);
}

void StateStack::push_transform(const scene::PushTransform& transform) {
  Entry entry{.kind = StateKind::Transform, .clip_matrix = {}, .clip = {}, .transform = transform};
  apply(entry);
  entries_.push_back(entry);
}

void StateStack::pop(StateKind kind) {
  const auto newest = std::ranges::find(entries_.rbegin(), entries_.rend(), kind, &Entry::kind);
  // A pop without a matching push changes nothing.
  if (newest == entries_.rend()) {
    return;
  }
  // With transform, clip, transform on the stack, popping the clip gives index 1: two restores,
  // then the last transform is applied again.
  const auto index = static_cast<std::size_t>(std::distance(newest, entries_.rend()) - 1);
  for (std::size_t i = index; i < entries_.size(); ++i) {
    cairo_restore(cairo_);
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  for (std::size_t i = index; i < entries_.size(); ++i) {
    apply(entries_[i]);
  }
}

}  // namespace varn_ui::raster
