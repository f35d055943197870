#pragma once
// A RemoteApp on the form page, painted headless into a scene of its own.
#include <string>
#include <vector>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/form/form_problems.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app::testing {

// A device endpoint of exactly 20 characters; the form only shows it, never parses it.
inline constexpr std::string_view kTwentyCharacterEndpoint = "abcdefghijklmnopqrst";

class FormFixture : public AppFixture {
 public:
  using AppFixture::AppFixture;

  void activate(const UiTarget& target) { app->activate(target, document); }

  // What the shell does when the user types into a form field: the field has focus and the
  // model copy follows the input's text.
  void type(std::size_t field, const std::string& value) {
    if (app->state().focused_field != field) {
      activate(target::Focus{field});
    }
    app->frame().text_inputs[field].set_text(value);
    *app->arrange().form.text_of(field) = value;
  }

  // One frame of the page alone, into `area` (the page area the shell would pass).
  void paint(varn_ui::scene::Rect page_area = {0.0, 0.0, 1280.0, 800.0}) {
    scene.clear();
    app->frame().hit_regions.clear();
    const PaintContext context{scene, text, colors, 1.0, page_area, page_area};
    pages::form::paint(app->view(), context);
  }

  std::optional<varn_ui::scene::Rect> region_of(const UiTarget& target) const {
    for (const HitRegion& region : app->frame().hit_regions) {
      if (region.target == target) {
        return region.rect;
      }
    }
    return std::nullopt;
  }

  varn_ui::text_render::TextRenderer text;
  varn_ui::tokens::colors::Colors colors = varn_ui::tokens::colors::Colors::dark();
  varn_ui::scene::Scene scene;
};

}  // namespace remote::app::testing
