// The confirmation dialog as one frame shows it: the card's geometry at several widths, the
// texts of each kind, the scrim, the hover of the Delete button, the hit regions on top of the
// page, the accessibility node and the two semantic ids.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/ui/a11y/access_json.hpp"
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/app/scenarios.hpp"
#include "tests/remote/app/pages/confirm/confirm_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::AppFixture;
using testing::FramePainter;
using testing::profile;
using varn_ui::scene::Rect;

// The dialog draws last: the list page under it may show the same address on its row.
const varn_ui::scene::TextRun* last_text(const varn_ui::scene::Scene& scene, std::string_view text) {
  // The scan does not stop at the first match but keeps overwriting the result, so the run drawn
  // last wins. The result is null when no run has the text.
  const varn_ui::scene::TextRun* found = nullptr;
  for (const auto* run : scene.text_runs()) {
    if (run->text == text) {
      found = run;
    }
  }
  return found;
}

constexpr Rect kWide{0, 0, 1280, 800};
// At 1280 × 800 the card is 460 × 224 around (640, 400).
constexpr Rect kWideCard{410, 288, 870, 512};
// The buttons are laid out from the card's bottom-right corner. Confirm ends 18 short of both
// edges (870 - 18 = 852, 512 - 18 = 494), and Cancel ends 12 before Confirm starts (750 - 12 =
// 738). They are 112 and 102 wide and 40 high.
constexpr Rect kWideCancel{626, 454, 738, 494};
constexpr Rect kWideConfirm{750, 454, 852, 494};

std::string hex_key(std::string_view id) {
  // Sixteen hexadecimal digits plus the terminating zero. The format pads with zeros, so a key
  // with leading zero digits still has full length, as a text comparison with the JSON needs.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(varn_ui::a11y::node_key(id)));
  return text;
}

// The fingerprint is long and has no spaces. The trust case relies on that to check that the
// algorithm and fingerprint are painted as one unbroken run.
const ssh::HostKeyIdentity kIdentity{"ssh-ed25519", "SHA256:AbCdEfGhIjKlMnOpQrStUvWxYz0123456789+/abcde"};

class ConfirmDialog : public ::testing::Test {
 public:
  // The application receives its profiles before the user name is set, so the name is written
  // twice: into the application's connection 0, which supplies the painted address, and into the
  // test's own copy, from which the target signatures are computed.
  ConfirmDialog()
      : server(profile("build server", ConnectionKind::Ssh, "build.example", 2222)),
        desk(profile("desk", ConnectionKind::Vnc, "10.0.0.7", 5901)),
        fixture({server, desk}) {
    server.user = "deploy";
    fixture.app->arrange().connections[0].user = "deploy";
  }

  RemoteApp& app() { return *fixture.app; }
  // Painting also fills the hit regions in app().frame(). Tests that read those regions must paint
  // first, and must paint again after a dialog opens or closes.
  varn_ui::scene::Scene paint(Rect content = kWide) { return painter.paint(app(), content); }

  // Members are constructed in declaration order and destroyed in reverse. Standing before the
  // fixture, this override is in force when the application is built and until after it is gone.
  test_support::ScopedEnv no_live_sessions{"REMOTE_LIVE_SESSIONS", std::nullopt};
  doc::ConnectionProfile server;
  doc::ConnectionProfile desk;
  AppFixture fixture;
  FramePainter painter;
};

TEST_F(ConfirmDialog, CardKeepsItsWidthLimitsAndStaysCentred) {
  struct Case {
    Rect content;
    Rect card;
    Rect cancel;
    Rect confirm;
  };
  // The card is as wide as the content less 16 on each side, held between 280 and 460. Content 300
  // wide would leave 268, so 280 applies and the card runs from 10 to 290. At 312 and 492 the two
  // limits are met exactly. The height stays 224. In the last row the centre is (740, 450), which
  // shows that the content's origin is added.
  const Case cases[] = {
      // Narrower than the 280 minimum: centred, sticking out on both sides.
      {{0, 0, 200, 400}, {-40, 88, 240, 312}, {-4, 254, 108, 294}, {120, 254, 222, 294}},
      {{0, 0, 300, 400}, {10, 88, 290, 312}, {46, 254, 158, 294}, {170, 254, 272, 294}},
      {{0, 0, 312, 400}, {16, 88, 296, 312}, {52, 254, 164, 294}, {176, 254, 278, 294}},
      {{0, 0, 492, 400}, {16, 88, 476, 312}, {232, 254, 344, 294}, {356, 254, 458, 294}},
      {kWide, kWideCard, kWideCancel, kWideConfirm},
      // A content rectangle that does not start at the origin.
      {{100, 50, 1380, 850}, {510, 338, 970, 562}, {726, 504, 838, 544}, {850, 504, 952, 544}},
  };
  // The dialog is opened once and stays pending through the loop, so each pass only lays it out
  // again for another content rectangle.
  app().activate(target::Delete{server.id}, fixture.document);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content.width()));
    const auto scene = paint(c.content);
    EXPECT_EQ(FramePainter::fills_at(scene, c.card).size(), 1u) << "card at the expected place";
    // This has to stop the test rather than just report, since subtracting 2 from a smaller
    // unsigned size would wrap round to a huge index.
    ASSERT_GE(app().frame().hit_regions.size(), 2u);
    // The dialog's regions come after those of the page, with Cancel before Confirm. The
    // references point into the current frame's regions and are taken anew after each paint.
    const auto& cancel = app().frame().hit_regions[app().frame().hit_regions.size() - 2];
    const auto& confirm = app().frame().hit_regions.back();
    EXPECT_TRUE(std::holds_alternative<target::CancelConfirmation>(cancel.target));
    EXPECT_EQ(cancel.rect, c.cancel);
    EXPECT_TRUE(std::holds_alternative<target::Confirm>(confirm.target));
    EXPECT_EQ(confirm.rect, c.confirm);
  }
}

TEST_F(ConfirmDialog, EachKindSaysWhatWillHappen) {
  struct Case {
    const char* what;
    std::function<void(ConfirmDialog&)> open;
    const char* title;
    const char* body;
    const char* confirm;
    const char* description;
  };
  // Only the delete case opens through activate; the other three store the pending confirmation
  // directly in the state. Each case replaces the one left by the case before, so nothing is
  // closed in between. The lambdas capture nothing and receive the test object as an argument.
  const Case cases[] = {
      {"connect",
       [](ConfirmDialog& t) {
         t.app().arrange().pending_confirmation = (confirmation::Connect{t.server.id, target_signature(t.server)});
       },
       "Connect to build server?",
       "This opens a live remote session. Remote will recheck the saved target and access before anything is sent.",
       "Connect", "The target and access are rechecked before a remote session opens."},
      {"delete", [](ConfirmDialog& t) { t.app().activate(target::Delete{t.server.id}, t.fixture.document); },
       "Delete build server?",
       "This removes the shared saved profile from Remote. It does not modify the remote machine.", "Delete",
       "This removes the shared saved profile, not the remote machine."},
      {"trust",
       [](ConfirmDialog& t) {
         t.app().arrange().pending_confirmation =
             confirmation::TrustHostKey{t.server.id, target_signature(t.server), kIdentity};
       },
       "Trust SSH key for build server?",
       "Verify this out of band before trusting:",
       "Trust key",
       "Verify ssh-ed25519 SHA256:AbCdEfGhIjKlMnOpQrStUvWxYz0123456789+/abcde out of band. This device-private "
       "trust is checked again before connecting."},
      {"forget",
       [](ConfirmDialog& t) {
         t.app().arrange().pending_confirmation = confirmation::ForgetHostKey{t.server.id, target_signature(t.server)};
       },
       "Forget SSH key for build server?",
       "This removes only this device's saved host-key pin. Reconnect to inspect and explicitly trust a replacement "
       "key.",
       "Forget key",
       "Remove this device-private pin, then reconnect to inspect a replacement key before trusting it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open(*this);
    const auto scene = paint();

    const auto* title = scene.find_text(c.title);
    ASSERT_NE(title, nullptr);
    // The text column starts 24 inside the card (410 + 24 = 434) and is 412 wide, the card's 460
    // less 24 on both sides. The title sits 28 below the card's top edge at 288.
    EXPECT_EQ(title->origin, (varn_ui::scene::Point{434, 316}));
    EXPECT_EQ(title->size, 18.0);
    EXPECT_EQ(title->weight, varn_ui::scene::FontWeight::Bold);
    EXPECT_EQ(title->color, painter.colors.text);
    EXPECT_EQ(title->wrap_width, 412.0);

    const auto* address = last_text(scene, "deploy@build.example:2222");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->origin, (varn_ui::scene::Point{434, 346}));
    EXPECT_EQ(address->size, 12.5);
    EXPECT_EQ(address->color, painter.colors.muted);

    const auto* body = scene.find_text(c.body);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->origin, (varn_ui::scene::Point{434, 380}));
    EXPECT_EQ(body->size, 13.0);
    EXPECT_EQ(body->color, painter.colors.muted);
    EXPECT_EQ(body->wrap_width, 412.0);
    // The trust body consists of three runs stacked by measured height. Their positions are
    // therefore checked relative to each other, since the first run's height depends on how it
    // wraps.
    if (std::string_view(c.what) == "trust") {
      // The key on a line of its own, unbroken, then the rest of the sentence below it.
      const auto* key = scene.find_text("ssh-ed25519 SHA256:AbCdEfGhIjKlMnOpQrStUvWxYz0123456789+/abcde");
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(key->face, varn_ui::scene::FontFace::Mono);
      // A wrap width of zero leaves the key unwrapped, so nothing would hold it within the card.
      // The check on its right edge, at most 434 + 412 = 846, covers that.
      EXPECT_EQ(key->wrap_width, 0.0);
      EXPECT_EQ(key->origin.x, 434.0);
      EXPECT_GE(key->origin.y, body->origin.y + body->measured.height);
      EXPECT_LE(key->origin.x + key->measured.width, 434.0 + 412.0);
      const auto* rest = scene.find_text("This pin is private to this device.");
      ASSERT_NE(rest, nullptr);
      EXPECT_GE(rest->origin.y, key->origin.y + key->measured.height);
      EXPECT_LE(rest->origin.y + rest->measured.height, app().frame().hit_regions.back().rect.y0)
          << "the body ends above the buttons";
    }

    for (const char* label : {"Cancel", c.confirm}) {
      const auto* run = scene.find_text(label);
      ASSERT_NE(run, nullptr) << label;
      EXPECT_EQ(run->size, 13.0) << label;
    }

    // The spoken description is a separate text from the painted body. For the trust case it
    // includes the algorithm and fingerprint in the sentence, whereas the painted dialog gives
    // them a run of their own.
    const auto dialog = pages::confirm::accessibility(app().view());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->name, c.title);
    EXPECT_EQ(dialog->description, c.description);
    ASSERT_EQ(dialog->children.size(), 2u);
    EXPECT_EQ(dialog->children[1].name, c.confirm);
  }
}

TEST_F(ConfirmDialog, ScrimShadesTheWholeContentOnlyWhileOpen) {
  const Rect content{0, 0, 900, 600};
  // Other fills may cover the same rectangle as the scrim, so position alone is not enough. Only
  // fills with the overlay's colour at opacity 0.62 are counted, each comparison adding 0 or 1.
  auto overlay_fills = [&](const varn_ui::scene::Scene& scene) {
    std::size_t count = 0;
    for (const auto& fill : FramePainter::fills_at(scene, content)) {
      const auto& overlay = painter.colors.overlay;
      count += fill.color == varn_ui::tokens::Color{overlay.r, overlay.g, overlay.b, 0.62};
    }
    return count;
  };
  EXPECT_EQ(overlay_fills(paint(content)), 0u);
  app().activate(target::Delete{desk.id}, fixture.document);
  // Exactly one is expected, because a second translucent layer would darken the page further
  // while still looking like a scrim.
  EXPECT_EQ(overlay_fills(paint(content)), 1u);
  app().activate(target::CancelConfirmation{}, fixture.document);
  EXPECT_EQ(overlay_fills(paint(content)), 0u);
  // The paint just above has rebuilt the regions after the cancellation. If a button's region
  // survived, a click on the list page could still reach a dialog that is no longer shown.
  EXPECT_TRUE(std::ranges::none_of(app().frame().hit_regions, [](const HitRegion& region) {
    return std::holds_alternative<target::Confirm>(region.target) ||
           std::holds_alternative<target::CancelConfirmation>(region.target);
  }));
}

TEST_F(ConfirmDialog, DeleteButtonIsHoveredOnlyInsideItsHalfOpenRectangle) {
  // The pointer is stored before painting because the hover look is decided while the frame is
  // drawn. With no fill found, a default colour is returned, so the failed expectation is reported
  // without indexing an empty vector.
  auto confirm_fill = [&](varn_ui::scene::Point pointer) {
    app().frame().pointer = pointer;
    const auto fills = FramePainter::fills_at(paint(), kWideConfirm);
    EXPECT_EQ(fills.size(), 1u);
    return fills.empty() ? varn_ui::tokens::Color{} : fills[0].color;
  };
  app().activate(target::Delete{server.id}, fixture.document);
  // The point (5, 5) lies far outside the card, so this is the colour without hover. The cases
  // below detect hover purely as a difference from it.
  const auto resting = confirm_fill({5, 5});

  struct Case {
    varn_ui::scene::Point pointer;
    bool hovered;
  };
  // The left and top edges belong to the button, the right and bottom edges do not: x runs from
  // 750 up to but not including 852, and y from 454 up to but not including 494. Hence 851.9 is
  // inside and 852 is outside.
  const Case cases[] = {
      {{750, 454}, true},     // top-left corner is inside
      {{851.9, 493.9}, true}, // just inside the bottom-right corner
      {{852, 470}, false},    // right edge is outside
      {{800, 494}, false},    // bottom edge is outside
      {{749.9, 470}, false},
      {{700, 470}, false},    // over Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pointer.x) + "," + ::testing::PrintToString(c.pointer.y));
    EXPECT_EQ(confirm_fill(c.pointer) != resting, c.hovered);
  }

  // The Delete button has a look of its own: not the primary look of the other kinds.
  app().activate(target::CancelConfirmation{}, fixture.document);
  // The Connect dialog places its confirming button in the same rectangle, so the same helper can
  // read it. Both colours are taken without hover, which leaves the kind of dialog as the
  // difference.
  app().arrange().pending_confirmation = (confirmation::Connect{server.id, target_signature(server)});
  EXPECT_NE(confirm_fill({5, 5}), resting);
}

TEST_F(ConfirmDialog, AccessibilityNodeUsesThePaintedRegions) {
  app().activate(target::Delete{desk.id}, fixture.document);
  // Opened but not painted yet: the buttons have no bounds.
  auto unpainted = pages::confirm::accessibility(app().view());
  ASSERT_TRUE(unpainted);
  EXPECT_FALSE(unpainted->children[0].bounds);
  EXPECT_FALSE(unpainted->children[1].bounds);

  paint();
  // The whole application's tree is used here, not just the dialog's node, so the test also shows
  // that an open dialog is attached directly below the root.
  const auto tree = app().accessibility_tree();
  const auto json = varn_ui::a11y::to_json(tree);
  const auto dialog = std::ranges::find(json["children"], std::string("dialog"),
                                        [](const auto& child) { return child["role"].template get<std::string>(); });
  ASSERT_NE(dialog, json["children"].end()) << json.dump(2);
  // The dialog's bounds are the whole content, not the card, while the buttons carry the same
  // rectangles as their hit regions.
  const auto expected = nlohmann::ordered_json::parse(R"({
    "role": "dialog",
    "name": "Delete desk?",
    "description": "This removes the shared saved profile, not the remote machine.",
    "bounds": [0.0, 0.0, 1280.0, 800.0],
    "key_string": "",
    "key": "0000000000000000",
    "children": [
      {"role": "button", "name": "Cancel", "bounds": [626.0, 454.0, 738.0, 494.0],
       "id": "remote.confirmation.cancel", "key": "KEY_CANCEL"},
      {"role": "button", "name": "Delete", "bounds": [750.0, 454.0, 852.0, 494.0],
       "id": "remote.confirmation.confirm", "key": "KEY_CONFIRM"}
    ]
  })");
  // The work is done on a copy because the two button keys are overwritten once checked. The
  // expected JSON can then hold fixed words in their place, and everything else is compared in one
  // step.
  auto actual = *dialog;
  // The buttons' keys are the FNV-1a hashes of their ids.
  EXPECT_EQ(actual["children"][0]["key"], hex_key("remote.confirmation.cancel"));
  EXPECT_EQ(actual["children"][1]["key"], hex_key("remote.confirmation.confirm"));
  actual["children"][0]["key"] = "KEY_CANCEL";
  actual["children"][1]["key"] = "KEY_CONFIRM";
  EXPECT_EQ(actual, expected) << actual.dump(2);
  app().activate(target::CancelConfirmation{}, fixture.document);
  // After closing, both ways of reaching the dialog must be empty: its own node and the lookup by
  // id in the full tree.
  EXPECT_FALSE(pages::confirm::accessibility(app().view()));
  EXPECT_EQ(app().accessibility_tree().find("remote.confirmation.confirm"), nullptr);
}

TEST_F(ConfirmDialog, SemanticIdsOnlyForAPlainActivationWhileOpen) {
  using varn_ui::widget::Activate;
  using varn_ui::widget::Invocation;
  using varn_ui::widget::Select;
  using varn_ui::widget::SetValue;
  struct Case {
    const char* what;
    bool open;
    std::string_view id;
    Invocation invocation;
    // Three answers are told apart. True means the id was handled, false means it belongs to the
    // dialog but cannot act now or in this way, and no value means the id is not the dialog's, as
    // with "remote.nav.list".
    std::optional<bool> handled;
    bool still_open;
    std::optional<std::string> notice;
  };
  // A refused invocation must leave the dialog open and set no notice. Of the two that succeed,
  // only cancelling leaves a message; confirming closes the dialog silently.
  const Case cases[] = {
      {"cancel while open", true, "remote.confirmation.cancel", Activate{}, true, false,
       "Action cancelled. No connection or profile was changed."},
      {"confirm while open", true, "remote.confirmation.confirm", Activate{}, true, false, std::nullopt},
      {"cancel while closed", false, "remote.confirmation.cancel", Activate{}, false, false, std::nullopt},
      {"confirm while closed", false, "remote.confirmation.confirm", Activate{}, false, false, std::nullopt},
      {"selection of confirm", true, "remote.confirmation.confirm", Select{}, false, true, std::nullopt},
      {"value for cancel", true, "remote.confirmation.cancel", SetValue{"x"}, false, true, std::nullopt},
      {"another page's id", true, "remote.nav.list", Activate{}, std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own application, since a handled case closes the dialog and may leave a
    // notice that the next case would see.
    AppFixture local({desk});
    if (c.open) {
      local.app->activate(target::Delete{desk.id}, local.document);
    }
    // Nothing has been painted at this point, so the ids have to work from the state alone,
    // without hit regions.
    EXPECT_EQ(pages::confirm::control(local.app->view(), c.id, c.invocation), c.handled);
    EXPECT_EQ(local.app->state().pending_confirmation.has_value(), c.still_open);
    EXPECT_EQ(local.app->state().notice, c.notice);
  }
}

TEST(ConfirmScenarios, OpenTheirDialogsOnTheSampleSet) {
  struct Case {
    const char* scenario;
    std::function<std::string(const RemoteApp&)> title;
    const char* body_part;
  };
  // The title depends on an application that exists only inside the loop, so this returns a
  // function to be called later. The kind is captured by value because the outer parameter is gone
  // by then. The sample set must hold a profile of that kind, as the search result is dereferenced
  // directly.
  auto name_of_first = [](ConnectionKind kind) {
    return [kind](const RemoteApp& app) {
      return std::ranges::find(app.state().connections, kind, &doc::ConnectionProfile::kind)->name;
    };
  };
  // Connect and trust name the first sample of the kind they need, while delete names the first
  // connection whatever its kind. The trust row looks for the key's own run instead of the opening
  // sentence, since that is where the sample fingerprint appears.
  const Case cases[] = {
      {"confirm-connect", [&](const RemoteApp& app) { return "Connect to " + name_of_first(ConnectionKind::Varn)(app) + "?"; },
       "This opens a live remote session."},
      {"confirm-delete", [](const RemoteApp& app) { return "Delete " + app.state().connections.front().name + "?"; },
       "This removes the shared saved profile from Remote."},
      {"confirm-ssh-trust",
       [&](const RemoteApp& app) { return "Trust SSH key for " + name_of_first(ConnectionKind::Ssh)(app) + "?"; },
       "ssh-ed25519 SHA256:DemoFingerprintForVisualReviewOnly"},
  };
  test_support::ScopedEnv no_live_sessions{"REMOTE_LIVE_SESSIONS", std::nullopt};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    AppFixture fixture(sample_connections(), sample_devices());
    apply_content_scenario(*fixture.app, c.scenario);
    // Without a pending confirmation there would be no dialog to look for, so the case ends here
    // with the scenario's name in the trace.
    ASSERT_TRUE(fixture.app->state().pending_confirmation);
    FramePainter painter;
    const auto scene = painter.paint(*fixture.app);
    EXPECT_NE(scene.find_text(c.title(*fixture.app)), nullptr) << c.title(*fixture.app);
    // Only the start of a run is compared, because the table gives just the opening words of the
    // longer body texts.
    const bool body_found = std::ranges::any_of(scene.text_runs(), [&](const varn_ui::scene::TextRun* run) {
      return run->text.starts_with(c.body_part);
    });
    EXPECT_TRUE(body_found);
  }
}

}  // namespace
}  // namespace remote::app
