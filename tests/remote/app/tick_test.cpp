// Layout and paint only show the state; the tick before them is what reads the live session and
// moves the clocks.
#include <gtest/gtest.h>

#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app {
namespace {

using testing::AppFixture;
using testing::profile;

// Checks that layout and paint leave the application state alone and that tick() is what reads the
// session and advances animation. Each test changes something, draws, finds the state unmoved,
// then ticks with the fixture's time and sees it move. paint() lays out first and then paints into
// a throwaway scene.
class Tick : public ::testing::Test {
 protected:
  void paint() {
    fixture.app->layout({0, 0, 1280, 800}, {1280, 800, 1.0});
    varn_ui::scene::Scene scene;
    fixture.app->paint(scene, text, colors, {1.0, false});
  }

  AppFixture fixture{{profile("shown", doc::ConnectionKind::Ssh, "h", 22)}};
  varn_ui::text_render::TextRenderer text;
  varn_ui::tokens::colors::Colors colors = varn_ui::tokens::colors::Colors::dark();
};

TEST_F(Tick, OnlyTheTickReadsTheLiveSession) {
  RemoteApp& app = *fixture.app;
  const varn_base::Uuid id = app.state().connections[0].id;
  app.show_session(id, DisplayOnlySession{session::SessionStatus::connecting()});
  // The transport is swapped underneath the session, so the state is out of date until something
  // reads it.
  app.replace_transport(DisplayOnlySession{session::SessionStatus::connected()});

  paint();
  paint();
  EXPECT_EQ(app.state().connections[0].presence, doc::Presence::Unknown) << "painting read the session";

  // Cleared so that the redraw request checked below comes from the tick.
  app.clear_redraw();
  app.tick(fixture.now);
  EXPECT_EQ(app.state().connections[0].presence, doc::Presence::Online);
  EXPECT_TRUE(app.needs_redraw()) << "a status the window has not shown yet asks for a frame";
  app.clear_redraw();
  app.tick(fixture.now);
  EXPECT_FALSE(app.needs_redraw()) << "the same status again is no news";
}

TEST_F(Tick, OnlyTheTickMovesTheNavigationRail) {
  RemoteApp& app = *fixture.app;
  fixture.app->layout({0, 0, 600, 800}, {600, 800, 1.0});  // narrow: the rail starts closed
  // This tick comes before the toggle, so the clock has a starting point for the later step.
  app.tick(fixture.now);
  app.activate(target::ToggleNavigation{});
  const double before = app.state().navigation.position;
  // Time moves before the drawing, so a layout or paint that read the clock would shift the rail.
  fixture.now += std::chrono::milliseconds(16);
  fixture.app->layout({0, 0, 600, 800}, {600, 800, 1.0});
  varn_ui::scene::Scene scene;
  fixture.app->paint(scene, text, colors, {1.0, false});
  EXPECT_EQ(app.state().navigation.position, before);
  app.tick(fixture.now);
  // The same 16 ms step now counts, because tick() was given the new time.
  EXPECT_GT(app.state().navigation.position, before);
}

}  // namespace
}  // namespace remote::app
