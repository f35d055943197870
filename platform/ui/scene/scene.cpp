/*
 * Records drawing calls as commands in one list, appended in call order, which is also the drawing
 * order. Geometry is stored exactly as given: radii are not clamped and pushes are not matched
 * with pops, so callers and whoever replays the list must deal with both. The text queries walk
 * the same list and hand out pointers into it.
 */
#include "platform/ui/scene/scene.hpp"

#include <utility>

namespace varn_ui::scene {

void Scene::fill_rounded_rect(Rect rect, double radius, Color color) {
  commands_.emplace_back(FillRoundRect{rect, radius, color});
}

void Scene::stroke_rounded_rect(Rect rect, double radius, double width, Color color) {
  commands_.emplace_back(StrokeRoundRect{rect, radius, width, color});
}

void Scene::fill_circle(Point center, double radius, Color color) {
  commands_.emplace_back(FillCircle{center, radius, color});
}

void Scene::stroke_circle(Point center, double radius, double width, Color color) {
  commands_.emplace_back(StrokeCircle{center, radius, width, color});
}

void Scene::fill_path(std::vector<Point> points, Color color) {
  commands_.emplace_back(FillPath{std::move(points), color});
}

void Scene::stroke_path(std::vector<Point> points, bool closed, double width, Color color) {
  commands_.emplace_back(StrokePath{std::move(points), closed, width, color});
}

void Scene::add_text(TextRun run) {
  commands_.emplace_back(std::move(run));
}

void Scene::push_clip(Rect rect, double radius) {
  commands_.emplace_back(PushClip{rect, radius});
}

void Scene::pop_clip() {
  commands_.emplace_back(PopClip{});
}

void Scene::push_transform(PushTransform transform) {
  commands_.emplace_back(transform);
}

void Scene::pop_transform() {
  commands_.emplace_back(PopTransform{});
}

// The moved image brings its shared owner along, so the pixels stay alive for as long as the scene
// holds the command.
void Scene::draw_image(ImageData image, Rect dest, ImageFilter filter) {
  commands_.emplace_back(DrawImage{std::move(image), dest, filter});
}

// The pointers refer to elements of commands_, so recording another command, which may reallocate
// the vector, or clearing the scene leaves them dangling.
std::vector<const TextRun*> Scene::text_runs() const {
  std::vector<const TextRun*> runs;
  for (const Command& command : commands_) {
    if (const auto* run = std::get_if<TextRun>(&command)) {
      runs.push_back(run);
    }
  }
  return runs;
}

// Compares the whole string and returns the first match in drawing order, or null. The pointer
// lasts no longer than those from text_runs().
const TextRun* Scene::find_text(std::string_view text) const {
  for (const Command& command : commands_) {
    if (const auto* run = std::get_if<TextRun>(&command); run != nullptr && run->text == text) {
      return run;
    }
  }
  return nullptr;
}

}  // namespace varn_ui::scene
