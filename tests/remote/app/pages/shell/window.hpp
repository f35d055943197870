#pragma once
// A headless window around a test RemoteApp: layout and paint at a size and scale, input as
// the window backend delivers it, the accessibility tree and its semantic controls.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/widget/clipboard.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app::testing {

using varn_ui::input::NamedKey;
using varn_ui::scene::Point;
using varn_ui::scene::Rect;

class Window : public AppFixture {
 public:
  using AppFixture::AppFixture;

  double width = 1280.0;
  double height = 800.0;
  double scale = 1.0;
  varn_ui::text_render::TextRenderer text;
  varn_ui::tokens::colors::Colors colors = varn_ui::tokens::colors::Colors::dark();
  varn_ui::widget::MemoryClipboard clipboard;
  varn_ui::a11y::AccessNode tree;

  void resize(double w, double h) {
    width = w;
    height = h;
  }

  // The document is handed over before every frame, as the launcher does after each change.
  varn_ui::scene::Scene frame() {
    app->on_document_changed(document);
    app->tick(now);
    app->layout(Rect{0.0, 0.0, width, height}, {width, height, scale});
    varn_ui::scene::Scene scene;
    app->paint(scene, text, colors, {scale, false});
    app->clear_redraw();
    tree = app->accessibility_tree();
    return scene;
  }

  // Frames with the clock moving until the rail stops.
  varn_ui::scene::Scene settle() {
    varn_ui::scene::Scene scene = frame();
    for (int i = 0; i < 200 && app->state().navigation.is_moving(); ++i) {
      now += std::chrono::milliseconds(16);
      scene = frame();
    }
    return scene;
  }

  bool send(const varn_ui::input::Event& event) {
    varn_ui::app::EventContext context{scale, text, clipboard};
    return app->event(event, context);
  }
  bool click(Point at) {
    const bool handled = send(varn_ui::input::PointerPress{at, varn_ui::input::PointerButton::Primary, true, 1, {}});
    send(varn_ui::input::PointerPress{at, varn_ui::input::PointerButton::Primary, false, 1, {}});
    return handled;
  }
  bool move(Point to) { return send(varn_ui::input::PointerMove{to}); }
  bool wheel(Point at, double lines, varn_ui::input::Modifiers modifiers = {}) {
    return send(varn_ui::input::Wheel{at, 0.0, lines, varn_ui::input::WheelUnit::Lines, modifiers});
  }
  bool key(NamedKey named, varn_ui::input::Modifiers modifiers = {}) {
    varn_ui::input::KeyEvent event;
    event.key = named;
    event.modifiers = modifiers;
    return send(event);
  }
  // A character key: its text only when no command modifier is held.
  bool key(std::string_view character, varn_ui::input::Modifiers modifiers = {}) {
    varn_ui::input::KeyEvent event;
    event.character = std::string(character);
    event.modifiers = modifiers;
    if (!modifiers.any_command()) {
      event.text = std::string(character);
    }
    return send(event);
  }
  void type(std::string_view characters) {
    for (const char c : characters) {
      key(std::string(1, c));
    }
  }
  // Against the tree of the last frame, as assistive clients see it.
  bool invoke(std::string_view id, const varn_ui::widget::Invocation& invocation = varn_ui::widget::Activate{}) {
    const auto bindings = varn_ui::widget::semantic_action_bindings(
        tree, [this](std::string_view control_id, const varn_ui::widget::Invocation& how) {
          return app->control(control_id, how);
        });
    return bindings.invoke(id, invocation);
  }

  // The pixels of `scene` as the window would show them, on the window's ground colour.
  varn_ui::raster::Frame pixels(const varn_ui::scene::Scene& scene) const {
    auto frame = varn_ui::raster::Frame::create(static_cast<int>(width * scale), static_cast<int>(height * scale));
    EXPECT_TRUE(frame) << (frame ? "" : frame.error());
    varn_ui::raster::Rasterizer rasterizer(text);
    rasterizer.render(scene, *frame, scale, colors.background);
    return std::move(*frame);
  }

  static constexpr varn_ui::input::Modifiers kControl{.control = true};
};

}  // namespace remote::app::testing
