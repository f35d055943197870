// The form's picture and hit regions: the column, every section's position per kind, device
// rows, the RDP warning, the Varn note, the problem line, the buttons and the focus ring.
#include <gtest/gtest.h>

#include "platform/ui/surface/surface.hpp"
#include "remote/app/pages/form/form_layout.hpp"
#include "remote/app/pages/form/form_texts.hpp"
#include "remote/app/sample_set.hpp"
#include "tests/remote/app/pages/form/form_fixture.hpp"

namespace remote::app {

using varn_ui::scene::FontWeight;
namespace {

using doc::ConnectionKind;
using testing::FormFixture;
using testing::profile;
using varn_ui::scene::Color;
using varn_ui::scene::Rect;
using varn_ui::scene::TextRun;

// Picks one alternative out of the scene's command variants. The commands are copied in scene
// order, so the result can be indexed by drawing order and stays usable after the scene is
// cleared.
template <typename Command>
std::vector<Command> commands_of(const varn_ui::scene::Scene& scene) {
  std::vector<Command> found;
  for (const auto& command : scene.commands()) {
    if (const auto* typed = std::get_if<Command>(&command)) {
      found.push_back(*typed);
    }
  }
  return found;
}

// Looks a run up by its exact text. A missing one is recorded as a failure without stopping the
// test, and the caller gets an empty run, so it needs no null check. Painting clears the scene, so
// read what you need from the run before painting again.
const TextRun& text_run(const FormFixture& fixture, std::string_view text) {
  const TextRun* run = fixture.scene.find_text(text);
  if (run == nullptr) {
    ADD_FAILURE() << "no text run \"" << text << "\"";
    // Static, because the function returns a reference that has to outlive the call.
    static const TextRun missing;
    return missing;
  }
  return *run;
}

// The coordinates are those of the run's origin, not of the row or box around it, which is why
// callers add their own offsets. The trace names the text in each failure, since many runs are
// checked from the same lines.
void expect_run(const FormFixture& fixture, std::string_view text, double x, double y, double size, varn_ui::scene::FontWeight weight,
                Color color) {
  SCOPED_TRACE(text);
  const TextRun& run = text_run(fixture, text);
  EXPECT_DOUBLE_EQ(run.origin.x, x);
  EXPECT_DOUBLE_EQ(run.origin.y, y);
  EXPECT_DOUBLE_EQ(run.size, size);
  EXPECT_EQ(run.weight, weight);
  EXPECT_EQ(run.color, color);
}

// `devices` is the number of discovered devices in the list. `editing` chooses between opening the
// stored profile and starting a new connection of the same kind.
struct GeometryCase {
  std::string_view name;
  ConnectionKind kind;
  bool editing;
  std::size_t devices;
  Rect area;
};

// Every position the layout rules give, followed section by section from the top.
TEST(FormPaint, SectionsFollowTheColumnRulesForEveryKind) {
  // Two areas do not start at the origin, so a position that ignores the area's offset fails. The
  // one 600 wide is too narrow for the full column width.
  const GeometryCase cases[] = {
      {"new ssh, wide", ConnectionKind::Ssh, false, 0, {0, 0, 1280, 800}},
      {"edit ssh, narrow page area", ConnectionKind::Ssh, true, 0, {64, 0, 600, 900}},
      {"vnc", ConnectionKind::Vnc, false, 0, {64, 10, 1280, 800}},
      {"legacy rdp", ConnectionKind::Rdp, true, 0, {0, 0, 1280, 800}},
      {"varn without devices", ConnectionKind::Varn, false, 0, {0, 0, 1280, 800}},
      {"varn with three devices", ConnectionKind::Varn, false, 3, {0, 0, 1000, 900}},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto existing = profile("Existing", c.kind, "existing.example", 22);
    auto devices = sample_devices();
    // Cuts the sample list down to the number of rows this case needs.
    devices.resize(c.devices);
    FormFixture fixture({existing}, devices);
    // When editing, the kind comes from the stored profile; otherwise SetKind has to choose it.
    if (c.editing) {
      fixture.activate(target::Edit{existing.id});
    } else {
      fixture.activate(target::NewConnection{});
      fixture.activate(target::SetKind{c.kind});
    }
    fixture.paint(c.area);
    const auto& colors = fixture.colors;
    // The label height is measured with the fixture's text renderer, so the expected positions
    // follow the font instead of a fixed number.
    const double label = pages::form::section_label_height(fixture.text);
    // The column keeps 24 free on each side and is at most 560 wide, centred in the area. An area
    // of 1280 gives 560 from x 360 to 920; the area of 600 starting at 64 gives 552 from 88 to
    // 640.
    const double width = std::min(c.area.width() - 48.0, 560.0);
    const double x0 = c.area.x0 + (c.area.width() - width) / 2.0;
    const double x1 = x0 + width;
    const auto row = [&](double top, double left, double right) { return Rect{left, top, right, top + 40.0}; };

    // The title hangs on the corner of the page area, not on the centred column, so in a wide area
    // it stands left of everything below it.
    expect_run(fixture, c.editing ? "Edit connection" : "New connection", c.area.x0 + 24.0, c.area.y0 + 18.0, 22.0,
               FontWeight::Bold, colors.text);
    expect_run(fixture, "Protocol", x0, c.area.y0 + 72.0, 12.0, FontWeight::Semibold, colors.muted);
    const double kinds_top = c.area.y0 + 72.0 + label + 4.0;
    // A third of 560 has no exact binary value, and the rects are compared with ==, so these edges
    // are best computed in the same order as the layout computes them.
    const double third = width / 3.0;
    EXPECT_EQ(fixture.region_of(target::SetKind{ConnectionKind::Ssh}), row(kinds_top, x0, x0 + third));
    EXPECT_EQ(fixture.region_of(target::SetKind{ConnectionKind::Vnc}), row(kinds_top, x0 + third, x0 + 2 * third));
    EXPECT_EQ(fixture.region_of(target::SetKind{ConnectionKind::Varn}), row(kinds_top, x0 + 2 * third, x1));
    // RDP has no segment of its own, not even while an RDP profile is being edited: the form shows
    // such a profile but does not offer the kind.
    EXPECT_FALSE(fixture.region_of(target::SetKind{ConnectionKind::Rdp}));

    // The 40 of the row plus a gap of 16, the step that separates most sections below.
    double y = kinds_top + 56.0;
    if (c.kind == ConnectionKind::Rdp) {
      expect_run(fixture, "Legacy RDP profile", x0 + 12.0, y + 9.0, 12.0, FontWeight::Semibold, colors.warning);
      // The warning box is 54 high and is followed by a gap of 12 instead of 16.
      y += 54.0 + 12.0;
    }
    if (c.kind == ConnectionKind::Varn) {
      expect_run(fixture, "Discovered Varn devices", x0, y, 12.0, FontWeight::Semibold, colors.muted);
      const double rows_top = y + label + 4.0;
      for (std::size_t i = 0; i < c.devices; ++i) {
        // Rows are 36 high with 8 between them, so the third row starts 88 below the first.
        const double top = rows_top + 44.0 * static_cast<double>(i);
        EXPECT_EQ(fixture.region_of(target::PickDevice{i}), (Rect{x0, top, x1, top + 36.0}));
      }
      EXPECT_FALSE(fixture.region_of(target::PickDevice{c.devices}));
      // With three devices the next section starts 88 + 36 + 16 = 140 below the first row's top.
      // Without devices only 8 follows the label, and the separate branch also keeps the unsigned
      // count from wrapping at 0 - 1.
      y = c.devices == 0 ? rows_top + 8.0 : rows_top + 44.0 * static_cast<double>(c.devices - 1) + 36.0 + 16.0;
    }

    expect_run(fixture, "Name", x0, y, 12.0, FontWeight::Semibold, colors.muted);
    const double name_top = y + label + 4.0;
    EXPECT_EQ(fixture.region_of(target::Focus{kNameField}), row(name_top, x0, x1));

    y = name_top + 40.0 + 16.0;
    const double host_top = y + label + 4.0;
    if (c.kind == ConnectionKind::Varn) {
      expect_run(fixture, "Device node", x0, y, 12.0, FontWeight::Semibold, colors.muted);
      EXPECT_EQ(fixture.region_of(target::Focus{kHostField}), row(host_top, x0, x1));
      EXPECT_FALSE(fixture.region_of(target::Focus{kPortField}));
    } else {
      expect_run(fixture, "Host", x0, y, 12.0, FontWeight::Semibold, colors.muted);
      // The port takes 118 at the right with a gap of 12 before it. In the 560 column the host
      // runs from 360 to 790 and the port from 802 to 920. Varn has no port, so its host takes the
      // whole width.
      EXPECT_EQ(fixture.region_of(target::Focus{kHostField}), row(host_top, x0, x1 - 130.0));
      EXPECT_EQ(fixture.region_of(target::Focus{kPortField}), row(host_top, x1 - 118.0, x1));
    }

    y = host_top + 40.0 + 16.0;
    const double third_top = y + label + 4.0;
    // This holds for Varn, where the third row is the last one. The other kinds have an
    // authentication row below it and overwrite the value.
    double last_bottom = third_top + 40.0;
    switch (c.kind) {
      case ConnectionKind::Vnc:
        expect_run(fixture, "Group", x0, y, 12.0, FontWeight::Semibold, colors.muted);
        EXPECT_EQ(fixture.region_of(target::Focus{kGroupField}), row(third_top, x0, x1));
        EXPECT_FALSE(fixture.region_of(target::Focus{kUserField}));
        break;
      case ConnectionKind::Ssh:
      case ConnectionKind::Rdp:
        expect_run(fixture, "User", x0, y, 12.0, FontWeight::Semibold, colors.muted);
        // Two equal halves with 12 between them: in the 560 column the user runs from 360 to 634
        // and the group from 646 to 920.
        EXPECT_EQ(fixture.region_of(target::Focus{kUserField}), row(third_top, x0, x0 + (width - 12.0) / 2.0));
        EXPECT_EQ(fixture.region_of(target::Focus{kGroupField}), row(third_top, x0 + (width + 12.0) / 2.0, x1));
        break;
      case ConnectionKind::Varn:
        expect_run(fixture, "Authentication", x0, y, 12.0, FontWeight::Semibold, colors.muted);
        // The text starts 7 above the middle of the 40 high card and 12 in from its left edge.
        expect_run(fixture, "Authenticated by Varn device identity over the P2P fabric \u2014 no password needed.",
                   x0 + 12.0, third_top + 20.0 - 7.0, 12.5, FontWeight::Regular, colors.muted);
        EXPECT_FALSE(fixture.region_of(target::Focus{kUserField}));
        EXPECT_FALSE(fixture.region_of(target::Focus{kGroupField}));
        // The note only informs: Varn has a single way to authenticate, so there is nothing to
        // click.
        EXPECT_FALSE(fixture.region_of(target::SetAuth{doc::AuthMethod::DeviceIdentity}));
        break;
    }
    if (c.kind != ConnectionKind::Varn) {
      y = third_top + 40.0 + 16.0;
      const double auth_top = y + label + 4.0;
      const auto runs = fixture.scene.text_runs();
      // Searches all runs for one at the expected place, so the check does not depend on which run
      // a lookup by text would return.
      EXPECT_TRUE(std::ranges::any_of(runs, [&](const TextRun* run) {
        return run->text == "Authentication" && run->origin.y == y && run->origin.x == x0;
      }));
      if (c.kind == ConnectionKind::Ssh) {
        // SSH splits the row in half between its two methods. VNC and RDP offer only the password,
        // which then fills the row.
        EXPECT_EQ(fixture.region_of(target::SetAuth{doc::AuthMethod::Password}), row(auth_top, x0, x0 + width / 2));
        EXPECT_EQ(fixture.region_of(target::SetAuth{doc::AuthMethod::PublicKey}), row(auth_top, x0 + width / 2, x1));
      } else {
        EXPECT_EQ(fixture.region_of(target::SetAuth{doc::AuthMethod::Password}), row(auth_top, x0, x1));
        EXPECT_FALSE(fixture.region_of(target::SetAuth{doc::AuthMethod::PublicKey}));
      }
      last_bottom = auth_top + 40.0;
    }

    const double problems_top = last_bottom + 16.0;
    // The hint says what saving still needs: an edited (valid) profile shows none.
    constexpr std::string_view kHint = "Enter a name and target to save this connection.";
    if (c.editing) {
      EXPECT_EQ(fixture.scene.find_text(kHint), nullptr);
    } else {
      expect_run(fixture, kHint, x0, problems_top, 12.5, FontWeight::Regular, colors.muted);
      EXPECT_DOUBLE_EQ(text_run(fixture, kHint).wrap_width, width);
    }
    // The buttons sit a fixed 28 below the top of the problem line, whether or not that line has
    // any text.
    const double buttons_top = problems_top + 28.0;
    // Measured from the right edge, Save is 120 wide and Cancel 98, with 12 between them: in the
    // 560 column Cancel runs from 690 to 788 and Save from 800 to 920. Delete stands apart at the
    // left edge.
    EXPECT_EQ(fixture.region_of(target::Save{}), row(buttons_top, x1 - 120.0, x1));
    EXPECT_EQ(fixture.region_of(target::CancelForm{}), row(buttons_top, x1 - 230.0, x1 - 132.0));
    if (c.editing) {
      // The target carries the profile's id, so this also checks that the button would delete the
      // profile being edited.
      EXPECT_EQ(fixture.region_of(target::Delete{existing.id}), row(buttons_top, x0, x0 + 120.0));
      EXPECT_NE(fixture.scene.find_text("Delete"), nullptr);
    } else {
      EXPECT_EQ(fixture.scene.find_text("Delete"), nullptr);
    }
  }
}

TEST(FormPaint, DeviceRowsShowStatusNameAndAShortenedEndpoint) {
  const std::vector<DiscoveredDevice> devices{{"Studio", "short-id", true},
                                              {"Garage", std::string(testing::kTwentyCharacterEndpoint), false}};
  FormFixture fixture({}, devices);
  fixture.activate(target::NewConnection{});
  fixture.activate(target::SetKind{ConnectionKind::Varn});
  // The first device is never picked here. Typing its endpoint into the host is enough to mark its
  // row, because the mark follows the host text.
  fixture.type(kHostField, "short-id");
  fixture.paint();
  const auto& colors = fixture.colors;
  const auto first = *fixture.region_of(target::PickDevice{0});
  const auto second = *fixture.region_of(target::PickDevice{1});
  // These are the column edges for the fixture's default area, which is 1280 wide.
  const double x0 = 360.0;
  const double x1 = 920.0;

  expect_run(fixture, "Studio", x0 + 30.0, first.center().y - 8.0, 13.0, FontWeight::Semibold, colors.text);
  expect_run(fixture, "short-id", x1 - 160.0, first.center().y - 7.0, 12.0, FontWeight::Regular, colors.muted);
  expect_run(fixture, "Garage", x0 + 30.0, second.center().y - 8.0, 13.0, FontWeight::Semibold, colors.text);
  expect_run(fixture, "abcdefghijkl\u2026", x1 - 160.0, second.center().y - 7.0, 12.0, FontWeight::Regular, colors.muted);
  EXPECT_EQ(fixture.scene.find_text(testing::kTwentyCharacterEndpoint), nullptr);

  // The status dots are the only filled circles on the page, so the count is also the number of
  // device rows. They come in list order: the first device has its flag set and gets the success
  // colour, the second is muted.
  const auto dots = commands_of<varn_ui::scene::FillCircle>(fixture.scene);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].center, (varn_ui::scene::Point{x0 + 16.0, first.center().y}));
  EXPECT_DOUBLE_EQ(dots[0].radius, 4.0);
  EXPECT_EQ(dots[0].color, colors.success);
  EXPECT_EQ(dots[1].color, colors.muted);

  // The row whose endpoint is in the host field is outlined; the other is not.
  const auto outlines = commands_of<varn_ui::scene::StrokeRoundRect>(fixture.scene);
  // Other parts of the page draw rounded strokes too, so both the rect and the outline colour have
  // to match.
  const auto outlined = [&](Rect rect) {
    return std::ranges::any_of(outlines, [&](const auto& stroke) {
      return stroke.rect == rect && stroke.color == varn_ui::surface::edge_outline_color(colors);
    });
  };
  EXPECT_TRUE(outlined(first));
  EXPECT_FALSE(outlined(second));
}

// Exactly twelve characters stay whole, and the thirteenth brings the cut and the ellipsis. The
// accented case shows that characters are counted and not bytes: each takes two bytes in UTF-8, so
// a cut after twelve bytes would leave only six of them.
TEST(FormPaint, TheEndpointIsCutAfterTwelveCharacters) {
  struct Case {
    std::string endpoint;
    std::string shown;
  };
  const Case cases[] = {
      {"abcdefghijkl", "abcdefghijkl"},
      {"abcdefghijklm", "abcdefghijkl\u2026"},
      {std::string(testing::kTwentyCharacterEndpoint), "abcdefghijkl\u2026"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages::form::shortened_endpoint(c.endpoint), c.shown) << c.endpoint;
  }
}

TEST(FormPaint, TheRdpWarningBoxAndTheVarnNoteUseTheirTints) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  // The kind buttons do not offer RDP, so the target is activated directly to bring up the
  // warning.
  fixture.activate(target::SetKind{ConnectionKind::Rdp});
  fixture.paint();
  const auto& colors = fixture.colors;
  const TextRun& title = text_run(fixture, "Legacy RDP profile");
  // The box is worked out from its title, which starts 9 below the top edge, so the test does not
  // depend on the label heights above it.
  const Rect box{360.0, title.origin.y - 9.0, 920.0, title.origin.y - 9.0 + 54.0};
  const auto fills = commands_of<varn_ui::scene::FillRoundRect>(fixture.scene);
  // The fill and the border are the same warning colour at different opacities, 0.12 and 0.75.
  EXPECT_TRUE(std::ranges::any_of(
      fills, [&](const auto& f) { return f.rect == box && f.color == colors.warning.with_opacity(0.12); }));
  const auto strokes = commands_of<varn_ui::scene::StrokeRoundRect>(fixture.scene);
  EXPECT_TRUE(std::ranges::any_of(
      strokes, [&](const auto& s) { return s.rect == box && s.color == colors.warning.with_opacity(0.75); }));
  const TextRun& body =
      text_run(fixture, "RDP has no client backend here. Select SSH, VNC, or Varn to migrate this profile.");
  EXPECT_EQ(body.origin, (varn_ui::scene::Point{372.0, box.y0 + 29.0}));
  EXPECT_DOUBLE_EQ(body.size, 11.5);
  // The text keeps 12 free on both sides of the box, which leaves 536 to wrap in.
  EXPECT_DOUBLE_EQ(body.wrap_width, 560.0 - 24.0);

  fixture.activate(target::SetKind{ConnectionKind::Varn});
  // Painting again clears the scene, so the title and body runs found above must not be read after
  // this line.
  fixture.paint();
  const TextRun& note =
      text_run(fixture, "Authenticated by Varn device identity over the P2P fabric \u2014 no password needed.");
  // The note starts 7 above the middle of its card, and the card reaches 20 above and below that
  // middle. Its top is therefore 13 above the text's origin.
  const Rect card{360.0, note.origin.y + 7.0 - 20.0, 920.0, note.origin.y + 7.0 + 20.0};
  const auto varn_fills = commands_of<varn_ui::scene::FillRoundRect>(fixture.scene);
  EXPECT_TRUE(std::ranges::any_of(
      varn_fills, [&](const auto& f) { return f.rect == card && f.color == colors.accent.with_opacity(0.1); }));
  EXPECT_DOUBLE_EQ(note.wrap_width, 560.0 - 24.0);
}

TEST(FormPaint, TheProblemLineTurnsDangerAndJoinsTheShownMessages) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  fixture.paint();
  // Only the number is kept, because the next paint clears the scene. It is used below to show
  // that the problems take the hint's exact place.
  const double hint_y = text_run(fixture, "Enter a name and target to save this connection.").origin.y;

  fixture.activate(target::Save{});
  fixture.paint();
  EXPECT_EQ(fixture.scene.find_text("Enter a name and target to save this connection."), nullptr);
  // The new form already has a valid port of 22, so just the name and host are reported, joined
  // into a single run by a middle dot.
  expect_run(fixture, "Name is required \u00b7 Host is required", 360.0, hint_y, 12.5, FontWeight::Regular, fixture.colors.danger);
}

TEST(FormPaint, TheFocusedInputHasAFocusRingAndItsTextInsetTwelve) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  // NewConnection had focused the name, so the ring must also have left that field, which the
  // check on `name` below confirms.
  fixture.activate(target::Focus{kHostField});
  fixture.paint();
  const Rect host = *fixture.region_of(target::Focus{kHostField});
  const Rect name = *fixture.region_of(target::Focus{kNameField});
  const auto rings = commands_of<varn_ui::scene::StrokeRoundRect>(fixture.scene);
  const auto ringed = [&](Rect rect) {
    return std::ranges::any_of(rings, [&](const auto& s) {
      // All four properties have to match, so an ordinary border on the same rect does not pass
      // for the ring.
      return s.rect == rect && s.width == 2.0 && s.color == fixture.colors.focus && s.radius == 8.0;
    });
  };
  EXPECT_TRUE(ringed(host));
  EXPECT_FALSE(ringed(name));
  // Painting also places the text inputs. The click region covers the whole box, while the text
  // area is 12 narrower on each side: a host box from 360 to 790 has its text from 372 to 778.
  EXPECT_EQ(fixture.app->frame().text_inputs[kHostField].rect(), host.inset(12.0, 0.0));
  EXPECT_EQ(fixture.app->frame().text_inputs[kNameField].rect(), name.inset(12.0, 0.0));
  // Placeholders show in the empty inputs.
  EXPECT_NE(fixture.scene.find_text("My machine"), nullptr);
  // The host has the focus here, so an empty input keeps its placeholder even while focused.
  EXPECT_NE(fixture.scene.find_text("hostname or IP"), nullptr);
}

// The fixture starts away from the form and calls the form's paint all the same, so the page check
// has to be in that paint. The fixture empties the scene and the regions beforehand, so anything
// found here would have been added by it.
TEST(FormPaint, NothingIsPaintedAwayFromTheForm) {
  FormFixture fixture;
  fixture.paint();
  EXPECT_TRUE(fixture.scene.commands().empty());
  EXPECT_TRUE(fixture.app->frame().hit_regions.empty());
}

}  // namespace
}  // namespace remote::app
