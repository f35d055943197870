// A form taller than the window: the wheel scrolls it to its buttons, Tab keeps the focused
// field in view, and a form opened again starts at its top.
#include <gtest/gtest.h>

#include "remote/app/pages/painted_controls.hpp"
#include "tests/remote/app/pages/shell/window.hpp"

namespace remote::app {
namespace {

using testing::NamedKey;
using testing::Window;

TEST(FormScroll, AShortWindowScrollsTheFormAndTabKeepsTheFocusedFieldInView) {
  constexpr double kHeight = 420.0;
  Window w;
  w.resize(700.0, kHeight);
  w.app->activate(target::NewConnection{});
  w.settle();
  ASSERT_GT(w.app->frame().form_view.scroll_max, 0.0) << "the form fits: nothing to test";
  const auto save = [&] { return pages::painted_bounds(w.app->frame(), target::Save{}); };
  ASSERT_TRUE(save());
  EXPECT_GT(save()->y1, kHeight) << "Save starts below the window";

  const varn_ui::scene::Point middle{400.0, 200.0};
  EXPECT_TRUE(w.wheel(middle, 100.0));
  w.frame();
  EXPECT_EQ(w.app->frame().form_view.scroll, w.app->frame().form_view.scroll_max);
  ASSERT_TRUE(save());
  EXPECT_LE(save()->y1, kHeight) << "scrolled to the end, Save is in view";
  EXPECT_GE(save()->y0, 0.0);
  EXPECT_FALSE(w.wheel(middle, 100.0)) << "no further than the end";

  EXPECT_TRUE(w.wheel(middle, -100.0));
  w.frame();
  EXPECT_EQ(w.app->frame().form_view.scroll, 0.0);

  // Tab through every field twice round: each one is whole in the window when it has focus.
  for (int step = 0; step < 10; ++step) {
    EXPECT_TRUE(w.key(NamedKey::Tab));
    w.frame();
    ASSERT_TRUE(w.app->state().focused_field);
    const auto field = pages::painted_bounds(w.app->frame(), target::Focus{*w.app->state().focused_field});
    ASSERT_TRUE(field) << "step " << step;
    EXPECT_GE(field->y0, 0.0) << "field " << *w.app->state().focused_field;
    EXPECT_LE(field->y1, kHeight) << "field " << *w.app->state().focused_field;
  }

  w.wheel(middle, 100.0);
  w.app->activate(target::CancelForm{});
  w.app->activate(target::NewConnection{});
  w.frame();
  EXPECT_EQ(w.app->frame().form_view.scroll, 0.0) << "a form opened again starts at its top";
}

}  // namespace
}  // namespace remote::app
