// The live view headless: a connected device session (its events delivered by hand, as the
// fabric would) shows the toolbar, the picture in fit and 1:1, and takes pointer and keys; a
// review session stands in for a connected SSH one where no shell is needed.
#include <gtest/gtest.h>

#include "platform/ui/widget/clipboard.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/sample_set.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/pages/session/session_page_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app::pages::session {
namespace {

using doc::ConnectionKind;
using remote::session::SessionStatus;
using testing::paint_page;
using testing::region_of;
using varn_ui::fabric::DeviceInput;
using varn_ui::input::KeyEvent;
using varn_ui::input::NamedKey;
using varn_ui::scene::Point;
using varn_ui::scene::Rect;

// Each pixel takes four bytes, and width is widened to std::size_t before the multiplication so
// that the product is not computed in 32 bits; 1920 x 1080 gives 8,294,400 bytes.
varn_callstream::decoder::DecodedFrame picture(std::uint32_t width, std::uint32_t height) {
  return {std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255), width, height};
}

// The tests expect the 30 here to reach the device as the key code; the two "a" strings do not
// appear in the KeyInput that is sent.
KeyEvent key_a() { return KeyEvent{true, NamedKey::None, 30, {}, "a", "a"}; }
KeyEvent escape() { return KeyEvent{true, NamedKey::Escape, 1, {}, "", ""}; }

// Each test starts with a device session that already counts as connected. The constructor plays
// both ends of the exchange: it starts the session, takes the open request off the port and
// delivers the answer a device would give. Tests then call the page's functions directly and read
// what was queued for the device through sent_inputs().
class DeviceLiveView : public ::testing::Test {
 protected:
  DeviceLiveView()
      : device(app::testing::profile("Studio", ConnectionKind::Varn, sample_devices()[0].endpoint_id, 0,
                                     doc::AuthMethod::DeviceIdentity)),
        fixture({device}) {
    // The id has to be read before StartSession uses it, because the SessionStarted event below
    // must carry the id of the session being opened.
    session_id = app().relay().next_session_id();
    app().activate(target::StartSession{device.id});
    (void)app().device_session_port()->take_requests();  // the open request
    app().device_session_port()->deliver({session_id, varn_ui::fabric::SessionStarted{1920, 1080}});
  }
  RemoteApp& app() { return *fixture.app; }

  // Taking the requests also empties the port, so each call reports only what was sent since the
  // previous one. Requests of other kinds, such as closing the session, are taken and dropped
  // without a word; an empty result therefore means that no input was sent, not that nothing was
  // requested.
  std::vector<DeviceInput> sent_inputs() {
    std::vector<DeviceInput> inputs;
    for (const auto& request : app().device_session_port()->take_requests()) {
      if (const auto* send = std::get_if<varn_ui::fabric::SendDeviceInput>(&request)) {
        EXPECT_EQ(send->session_id, session_id);
        inputs.push_back(send->input);
      }
    }
    return inputs;
  }

  // Members are built in the order of their declaration. The environment has to be set and the
  // profile filled in before the fixture creates the app from them, so keep these three in this
  // order.
  test_support::ScopedEnv live{"REMOTE_LIVE_SESSIONS", ""};
  doc::ConnectionProfile device;
  app::testing::AppFixture fixture;
  std::uint64_t session_id = 0;
  // 960 wide, 748 high: a 960 x 700 live area under the toolbar.
  const Rect area{0, 0, 960, 748};
};

TEST_F(DeviceLiveView, ToolbarAndWaitingTextBeforeTheFirstPicture) {
  ASSERT_EQ(app().session_status(), SessionStatus::connected());
  const auto scene = paint_page(app(), area);
  // Connected but without a picture, the page shows this text 24 in from the left and 24 below the
  // 48 high toolbar, which gives (24, 72).
  const auto* waiting = scene.find_text("Connected — waiting for the first framebuffer update…");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->origin, (Point{24, 72}));
  EXPECT_FALSE(app().frame().session_view.desktop_rect);
  // With no picture there is no rectangle to map the pointer into, so even a press in the middle
  // of the live area is refused and nothing is queued.
  EXPECT_FALSE(pointer_to_remote(app().view(), testing::press({480, 400})));
  EXPECT_TRUE(sent_inputs().empty());

  EXPECT_TRUE(scene.find_text("Studio"));
  const auto* detail = scene.find_text("· " + app::display_address(device) + " · workspace stream");
  ASSERT_TRUE(detail);
  EXPECT_DOUBLE_EQ(detail->size, 12);
  for (const char* label : {"Scale: Fit", "Fullscreen", "Disconnect"}) {
    EXPECT_TRUE(scene.find_text(label)) << label;
  }
  const HitRegion* disconnect = region_of<target::Disconnect>(app());
  const HitRegion* full = region_of<target::ToggleFullscreen>(app());
  const HitRegion* scale = region_of<target::ToggleScale>(app());
  ASSERT_TRUE(disconnect && full && scale);
  // The buttons are laid out from the right edge: Disconnect ends 12 before 960 and is 32 high
  // with 8 above and below it in the toolbar. Fullscreen ends 12 before Disconnect, at 826, and
  // Scale ends 8 before Fullscreen.
  EXPECT_EQ(disconnect->rect, (Rect{838, 8, 948, 40}));
  EXPECT_DOUBLE_EQ(full->rect.x1, 826);
  EXPECT_DOUBLE_EQ(scale->rect.x1, full->rect.x0 - 8);

  const auto tree = accessibility(app().view());
  const auto* surface = tree.find("remote.session.surface");
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->role, varn_ui::a11y::Role::Canvas);
  EXPECT_EQ(surface->name, "Interactive remote desktop");
  EXPECT_EQ(surface->bounds, (Rect{0, 48, 960, 748}));
  const auto* scale_node = tree.find("remote.session.scale");
  ASSERT_TRUE(scale_node);
  // Checked stands for fit, the mode the session display starts in here.
  EXPECT_EQ(scale_node->states.checked, true);
  // The accessible nodes must share their bounds with the hit regions, or an assistive tool would
  // point at a different place from the one a click acts on.
  EXPECT_EQ(scale_node->bounds, scale->rect);
  EXPECT_EQ(tree.find("remote.session.fullscreen")->name, "Enter fullscreen");
  EXPECT_EQ(tree.find("remote.session.fullscreen")->bounds, full->rect);
  EXPECT_EQ(tree.find("remote.session.disconnect")->name, "Disconnect");
  EXPECT_EQ(tree.find("remote.session.disconnect")->bounds, disconnect->rect);
}

TEST_F(DeviceLiveView, PictureInFitAndOneToOneDrawnFromTheDecodedPixels) {
  // The picture is handed to the view directly, so no decoder or stream takes part in the test.
  app().frame().session_view.show_decoded(picture(1920, 1080));
  // The address is kept from before painting so that the draw command can be compared with it
  // below.
  const std::uint8_t* pixels = app().frame().session_view.picture->rgba.data();
  struct Case {
    bool fit;
    Rect drawn;
  };
  // Fit takes the smaller of 960 / 1920 = 0.5 and 700 / 1080 = 0.65, so the picture becomes 960 x
  // 540. The 160 left over in height is split into two bands of 80, which puts the top at 48 + 80
  // = 128 and the bottom at 668. At 1:1 the picture is larger than the area both ways and starts
  // at the area's corner, running on to (1920, 1128).
  for (const Case& c : {Case{true, {0, 128, 960, 668}}, Case{false, {0, 48, 1920, 1128}}}) {
    // The control is a toggle, so it is used only when the mode differs from the one the case
    // wants.
    if (app().state().session_display.scale_to_fit != c.fit) {
      ASSERT_EQ(control(app().view(), "remote.session.scale", {}), std::optional<bool>(true));
    }
    const auto scene = paint_page(app(), area);
    ASSERT_EQ(app().frame().session_view.desktop_rect, c.drawn);
    const auto& commands = scene.commands();
    const auto image = std::ranges::find_if(
        commands, [](const auto& command) { return std::holds_alternative<varn_ui::scene::DrawImage>(command); });
    ASSERT_NE(image, commands.end());
    const auto& draw = std::get<varn_ui::scene::DrawImage>(*image);
    EXPECT_EQ(draw.image.rgba.data(), pixels);  // the decoded bytes themselves, not a copy
    EXPECT_EQ(draw.image.id, app().frame().session_view.picture_id);
    // The image is drawn in its own pixel coordinates; placing and scaling it are left entirely to
    // the transform.
    EXPECT_EQ(draw.dest, (Rect{0, 0, 1920, 1080}));
    // The transform must be the command directly before the image: std::get throws if anything
    // else has been put between them. In fit both scales are 0.5, at 1:1 both are 1.
    const auto& transform = std::get<varn_ui::scene::PushTransform>(*(image - 1));
    EXPECT_DOUBLE_EQ(transform.dx, c.drawn.x0);
    EXPECT_DOUBLE_EQ(transform.dy, c.drawn.y0);
    EXPECT_DOUBLE_EQ(transform.scale_x, c.drawn.width() / 1920);
    EXPECT_DOUBLE_EQ(transform.scale_y, c.drawn.height() / 1080);
    EXPECT_TRUE(scene.find_text(c.fit ? "Scale: Fit" : "Scale: 1:1"));
  }
  // A new picture gets a new id; the old one is never reused.
  const auto first = app().frame().session_view.picture_id;
  app().frame().session_view.show_decoded(picture(1920, 1080));
  EXPECT_GT(app().frame().session_view.picture_id, first);
}

// 1:1 never scales a picture larger than the area: the wheel (Shift: sideways) and a middle
// drag move the view, the pointer maps to the picture's own pixels, and nothing of the panning
// reaches the device.
TEST_F(DeviceLiveView, OneToOnePansAndKeepsThePointerExact) {
  app().frame().session_view.show_decoded(picture(1920, 1080));
  // An optional holding true means that the page knew the id and carried the action out.
  ASSERT_EQ(control(app().view(), "remote.session.scale", {}), std::optional<bool>(true));
  ASSERT_FALSE(app().state().session_display.scale_to_fit);
  paint_page(app(), area);  // live area (0, 48)-(960, 748): the view can move 960 across, 380 down
  const Point centre{480, 400};

  EXPECT_TRUE(pointer_to_remote(app().view(), testing::wheel(centre)));  // a line down: 40
  varn_ui::input::Wheel sideways = testing::wheel(centre);
  // Two lines with Shift held move the view 2 x 40 = 80 across and leave the vertical position at
  // the 40 reached by the first wheel event.
  sideways.dy = 2;
  sideways.modifiers.shift = true;
  EXPECT_TRUE(pointer_to_remote(app().view(), sideways));
  EXPECT_EQ(app().frame().session_view.pan, (Point{80, 40}));
  auto scene = paint_page(app(), area);
  // The picture's corner is the live area's corner minus the pan, so (0, 48) becomes (-80, 8). The
  // size does not change, and the lower right corner lands on (1840, 1088).
  EXPECT_EQ(app().frame().session_view.desktop_rect, (Rect{-80, 48 - 40, 1920 - 80, 1080 + 48 - 40}));
  EXPECT_TRUE(sent_inputs().empty()) << "panning is not the device's";

  // The picture is cut to the area and the indicators say where the view is.
  const auto clip = std::ranges::find_if(scene.commands(), [](const auto& c) {
    return std::holds_alternative<varn_ui::scene::PushClip>(c);
  });
  ASSERT_NE(clip, scene.commands().end());
  EXPECT_EQ(std::get<varn_ui::scene::PushClip>(*clip).rect, (Rect{0, 48, 960, 748}));
  // The expected thumbs come from the same function the page has at hand, given the same area,
  // picture size and pan. This checks that both are painted, not that their geometry is right.
  const PanIndicators indicators = pan_indicators(Rect{0, 48, 960, 748}, 1920, 1080, {80, 40});
  for (const auto& thumb : {indicators.horizontal, indicators.vertical}) {
    // Both thumbs exist because the picture overflows the area in both directions.
    ASSERT_TRUE(thumb);
    EXPECT_NE(std::ranges::find_if(scene.commands(),
                                   [&](const auto& c) {
                                     const auto* fill = std::get_if<varn_ui::scene::FillRoundRect>(&c);
                                     return fill != nullptr && fill->rect == *thumb;
                                   }),
              scene.commands().end());
  }

  // A click maps to the picture's pixel under it, one to one.
  EXPECT_TRUE(pointer_to_remote(app().view(), testing::press({100, 100})));
  EXPECT_TRUE(pointer_to_remote(app().view(), testing::press({100, 100}, false)));
  // The position within the live area plus the pan gives the picture's pixel: 100 + 80 = 180
  // across and 100 - 48 + 40 = 92 down.
  const varn_ui::fabric::PointerMove at{100 + 80, 100 - 48 + 40};
  // Order matters here: each button event is preceded by a move to its position, so the device
  // never has to act on an old one. Activate goes out with the press only, between the move and
  // the button.
  EXPECT_EQ(sent_inputs(), (std::vector<DeviceInput>{at, varn_ui::fabric::Activate{},
                                                     varn_ui::fabric::ButtonInput{true, 0x110}, at,
                                                     varn_ui::fabric::ButtonInput{false, 0x110}}));
  // The toolbar lies over the panned picture's top rows: presses there are not the device's.
  EXPECT_FALSE(pointer_to_remote(app().view(), testing::press({300, 20})));

  // Dragging with the middle button moves the picture with the pointer, held at the edges.
  varn_ui::input::PointerPress middle = testing::press({500, 500});
  middle.button = varn_ui::input::PointerButton::Middle;
  EXPECT_TRUE(pointer_to_remote(app().view(), middle));
  // The view moves against the pointer: going 100 left and 50 up from (500, 500) raises the pan
  // from (80, 40) to (180, 90).
  EXPECT_TRUE(pointer_to_remote(app().view(), varn_ui::input::PointerMove{{400, 450}}));
  EXPECT_EQ(app().frame().session_view.pan, (Point{180, 90}));
  EXPECT_TRUE(pointer_to_remote(app().view(), varn_ui::input::PointerMove{{-5000, -5000}}));
  // The far move is held at the largest pan, 1920 - 960 = 960 across and 1080 - 700 = 380 down, so
  // no empty space shows beyond the picture.
  EXPECT_EQ(app().frame().session_view.pan, (Point{960, 380}));
  // Releasing the middle button is what ends the drag. If pan_drag stayed set, later moves would
  // go on panning instead of reaching the device.
  middle.pressed = false;
  EXPECT_TRUE(pointer_to_remote(app().view(), middle));
  EXPECT_FALSE(app().frame().session_view.pan_drag);
  EXPECT_TRUE(sent_inputs().empty());

  // Back to fit: the wheel does not pan.
  ASSERT_EQ(control(app().view(), "remote.session.scale", {}), std::optional<bool>(true));
  paint_page(app(), area);
  // pan_view is asked directly, because pointer_to_remote also answers true for a wheel over a
  // fitted picture and would not tell the two cases apart.
  EXPECT_FALSE(pan_view(app().view(), testing::wheel(centre)));
}

TEST_F(DeviceLiveView, PointerInsideThePictureGoesToTheDevice) {
  app().frame().session_view.show_decoded(picture(1920, 1080));
  paint_page(app(), area);  // fit: (0, 128)-(960, 668), half size

  EXPECT_TRUE(pointer_to_remote(app().view(), varn_ui::input::PointerMove{{480, 398}}));
  EXPECT_TRUE(pointer_to_remote(app().view(), testing::press({480, 398})));
  const auto release = testing::press({480, 398}, false);
  EXPECT_TRUE(pointer_to_remote(app().view(), release));
  EXPECT_TRUE(pointer_to_remote(app().view(), testing::wheel({480, 398})));
  // At half size, (480, 398) maps to 480 / 0.5 = 960 across and (398 - 128) / 0.5 = 540 down, the
  // middle of the picture.
  const varn_ui::fabric::PointerMove at{960, 540};
  // The first entry comes from the bare move, the next three from the press and the last two from
  // the release. The wheel adds no entry: the page takes the event, but nothing is queued for it.
  const std::vector<DeviceInput> expected = {
      at, at, varn_ui::fabric::Activate{}, varn_ui::fabric::ButtonInput{true, 0x110},
      at, varn_ui::fabric::ButtonInput{false, 0x110}};
  EXPECT_EQ(sent_inputs(), expected);

  // Above the picture (the black band) and on the toolbar: not the remote's.
  EXPECT_FALSE(pointer_to_remote(app().view(), testing::press({480, 100})));
  EXPECT_FALSE(pointer_to_remote(app().view(), testing::press({900, 20})));
  EXPECT_TRUE(sent_inputs().empty());

  // A dialog in front of the session: nothing goes through.
  app().arrange().pending_confirmation = PendingConfirmation{confirmation::Connect{device.id, {}}};
  EXPECT_FALSE(pointer_to_remote(app().view(), testing::press({480, 398})));
  EXPECT_FALSE(key_to_device(app().view(), key_a()));
  EXPECT_TRUE(sent_inputs().empty());
}

TEST_F(DeviceLiveView, DeviceTakesKeysOnAnyPageButNeverEscapeInFullscreen) {
  // With the list on show the device still gets the keys, so key_to_device goes by the active
  // session and not by the page.
  app().arrange().page = page::List{};
  EXPECT_TRUE(key_to_device(app().view(), key_a()));
  KeyEvent release = key_a();
  release.pressed = false;
  EXPECT_TRUE(key_to_device(app().view(), release));
  KeyEvent f1{true, NamedKey::F1, 59, {}, "", ""};
  EXPECT_TRUE(key_to_device(app().view(), f1));  // the device's, and dropped
  // An event without a key code is not taken, as there is nothing to send to the device; the text
  // "a" alone does not do.
  EXPECT_FALSE(key_to_device(app().view(), KeyEvent{true, NamedKey::None, std::nullopt, {}, "a", "a"}));
  // Only the press and release of the first key were queued; neither F1 nor the event without a
  // code left an entry.
  const std::vector<DeviceInput> expected = {varn_ui::fabric::KeyInput{true, 30, 0},
                                             varn_ui::fabric::KeyInput{false, 30, 0}};
  EXPECT_EQ(sent_inputs(), expected);
  // The terminal and desktop rule never sees a device session's keys.
  app().arrange().page = page::Session{device.id};
  EXPECT_FALSE(key_to_terminal_or_desktop(app().view(), key_a()));

  EXPECT_TRUE(key_to_device(app().view(), escape()));  // not fullscreen: Escape is the device's
  ASSERT_EQ(control(app().view(), "remote.session.fullscreen", {}), std::optional<bool>(true));
  // False leaves the key to the window, where Escape is the way out of fullscreen.
  EXPECT_FALSE(key_to_device(app().view(), escape()));
  KeyEvent escape_release = escape();
  escape_release.pressed = false;
  // The release is refused like the press, so the device does not get a release for a press it
  // never saw.
  EXPECT_FALSE(key_to_device(app().view(), escape_release));
  EXPECT_FALSE(key_to_terminal_or_desktop(app().view(), escape()));
  // The single Escape is the press made before fullscreen was switched on.
  EXPECT_EQ(sent_inputs(), (std::vector<DeviceInput>{varn_ui::fabric::KeyInput{true, 1, 0}}));
}

TEST_F(DeviceLiveView, FullscreenDropsTheToolbarAndShowsTheHint) {
  app().frame().session_view.show_decoded(picture(640, 480));
  ASSERT_EQ(control(app().view(), "remote.session.fullscreen", {}), std::optional<bool>(true));
  const Rect window{0, 0, 1280, 800};
  // The page's own area starts at x = 64, but in fullscreen the picture is laid out in the window
  // rectangle passed as the last argument.
  const auto scene = paint_page(app(), Rect{64, 0, 1280, 800}, window);
  EXPECT_FALSE(scene.find_text("Disconnect"));
  // Nothing in the page can be clicked while the toolbar is gone.
  EXPECT_TRUE(app().frame().hit_regions.empty());
  // The hint names the chord too: a device session takes Escape's neighbours, never the chord.
  const auto* hint = scene.find_text("Esc or Ctrl+Alt+Shift+F to exit fullscreen");
  ASSERT_TRUE(hint);
  EXPECT_DOUBLE_EQ(hint->origin.y, 12);
  EXPECT_NEAR(hint->origin.x + hint->measured.width, 1280 - 16, 1e-9) << "right-aligned 16 from the edge";
  EXPECT_DOUBLE_EQ(hint->size, 12);
  // The whole window is the page: 640 x 480 fit into 1280 x 800 is 1066.7 x 800.
  ASSERT_TRUE(app().frame().session_view.desktop_rect);
  EXPECT_DOUBLE_EQ(app().frame().session_view.desktop_rect->y0, 0);
  // Height is the tighter limit: 800 / 480 = 1.667 against 1280 / 640 = 2. The picture is 1066.7
  // wide, which leaves about 106.7 on each side.
  EXPECT_NEAR(app().frame().session_view.desktop_rect->x0, (1280 - 640 * 800.0 / 480) / 2, 1e-9);
  const auto tree = accessibility(app().view());
  EXPECT_EQ(tree.find("remote.session.fullscreen")->name, "Exit fullscreen");
  // The node stays in the tree without bounds, since no button is painted, so that fullscreen can
  // still be left through its id.
  EXPECT_FALSE(tree.find("remote.session.fullscreen")->bounds);
  EXPECT_EQ(tree.find("remote.session.surface")->bounds, window);
}

// A device takes Ctrl+W, Ctrl+N and Ctrl+Q like any other key; Ctrl+Alt+Shift with W, F or Q
// never reaches it, press or release, and acts in the window.
TEST_F(DeviceLiveView, TheLocalChordsStayInTheWindowWhileOtherShortcutsReachTheDevice) {
  const varn_ui::text_render::TextRenderer text;
  varn_ui::widget::MemoryClipboard clipboard;
  varn_ui::app::EventContext context{1.0, text, clipboard};
  constexpr varn_ui::input::Modifiers kControl{.control = true};
  constexpr varn_ui::input::Modifiers kChord{.control = true, .shift = true, .alt = true};
  // These events go through the app's own event entry point instead of key_to_device, because the
  // test is about which of the two, window or device, gets a shortcut first.
  const auto key = [&](std::string_view letter, std::uint32_t code, varn_ui::input::Modifiers held, bool pressed) {
    return app().event(KeyEvent{pressed, NamedKey::None, code, held, "", std::string(letter)}, context);
  };
  constexpr std::uint32_t kKeyW = 17, kKeyF = 33, kKeyQ = 16;

  for (const auto& [letter, code] : {std::pair{"w", kKeyW}, std::pair{"q", kKeyQ}}) {
    EXPECT_TRUE(key(letter, code, kControl, true));
    EXPECT_TRUE(key(letter, code, kControl, false));
    // sent_inputs() empties the port on each round, so the count is two for each letter and does
    // not add up.
    EXPECT_EQ(sent_inputs().size(), 2u) << "Ctrl+" << letter << " reaches the device, press and release";
  }
  // Ctrl+W and Ctrl+Q have neither closed the session nor asked to quit.
  EXPECT_EQ(app().state().page, Page{page::Session{device.id}});
  EXPECT_FALSE(app().state().quit_requested);

  EXPECT_TRUE(key("F", kKeyF, kChord, true));
  EXPECT_TRUE(app().state().session_display.fullscreen);
  // The release is consumed as well; passing it on would give the device the end of a chord whose
  // start it never got.
  EXPECT_TRUE(key("F", kKeyF, kChord, false));
  EXPECT_TRUE(app().state().session_display.fullscreen) << "the release does not toggle again";
  EXPECT_TRUE(sent_inputs().empty());

  // The chord with W ends the session and returns to the list. Closing sends the device no key
  // input.
  EXPECT_TRUE(key("W", kKeyW, kChord, true));
  EXPECT_TRUE(sent_inputs().empty());
  EXPECT_EQ(app().state().page, Page{page::List{}});
  EXPECT_FALSE(app().active_session());
}

// In a narrow window the name and the address are cut with "…" before the toolbar's buttons.
TEST(SessionToolbar, TextsEndBeforeTheButtons) {
  const auto vnc = app::testing::profile("Render farm head node in the basement rack", ConnectionKind::Vnc,
                                         "render-farm-head-01.studio.internal.example.org", 5901);
  app::testing::AppFixture fixture({vnc});
  // A display-only session gives the page a connected status without any VNC connection behind it.
  fixture.app->show_session(vnc.id, DisplayOnlySession{SessionStatus::connected()});
  // The numbers are right edges, and the page starts at 64, so its widths are 1216, 636 and 416.
  for (const double width : {1280.0, 700.0, 480.0}) {
    SCOPED_TRACE(width);
    const auto scene = paint_page(*fixture.app, Rect{64, 0, width, 800});
    const HitRegion* scale = region_of<target::ToggleScale>(*fixture.app);
    ASSERT_TRUE(scale);
    std::size_t toolbar_texts = 0;
    for (const auto* run : scene.text_runs()) {
      // Button labels start at or to the right of the Scale button's left edge, so this keeps only
      // the texts in front of the buttons.
      if (run->origin.y < kToolbarHeight && run->origin.x < scale->rect.x0) {
        ++toolbar_texts;
        // Each text has to end at least 12 before the first button; the tiny allowance covers
        // floating-point rounding.
        EXPECT_LE(run->origin.x + run->measured.width, scale->rect.x0 - 12 + 1e-9) << run->text;
      }
    }
    // Two runs are expected at every width: a narrow toolbar shortens the name and the detail but
    // drops neither.
    EXPECT_EQ(toolbar_texts, 2u) << "the name and the detail";
    if (width == 1280.0) {
      EXPECT_TRUE(scene.find_text("Render farm head node in the basement rack")) << "nothing is cut when it fits";
    }
  }
}

TEST_F(DeviceLiveView, DisconnectEndsTheSessionAndForgetsThePicture) {
  app().frame().session_view.show_decoded(picture(640, 480));
  // Fullscreen is switched on in the state so that the test can show disconnecting switches it off
  // again; otherwise the next session could open without a toolbar.
  app().arrange().session_display.fullscreen = true;
  // Painting sets desktop_rect, which gives the disconnect something to clear.
  paint_page(app(), area);
  ASSERT_TRUE(app().frame().session_view.desktop_rect);
  ASSERT_EQ(control(app().view(), "remote.session.disconnect", {}), std::optional<bool>(true));
  EXPECT_TRUE(std::holds_alternative<page::List>(app().state().page));
  EXPECT_FALSE(app().active_session());
  EXPECT_FALSE(app().frame().session_view.picture);
  EXPECT_FALSE(app().frame().session_view.desktop_rect);
  EXPECT_FALSE(app().state().session_display.fullscreen);
  const auto requests = app().device_session_port()->take_requests();
  // The constructor already took the open request, so closing must be the only one waiting.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<varn_ui::fabric::CloseDeviceSession>(requests[0]));
  EXPECT_FALSE(key_to_device(app().view(), key_a()));
}

TEST(SshLiveView, ToolbarHasOnlyDisconnectAndTheSurfaceIsATerminal) {
  const auto ssh = app::testing::profile("build box", ConnectionKind::Ssh, "10.0.0.2", 22);
  app::testing::AppFixture fixture({ssh});
  RemoteApp& app = *fixture.app;
  // Only the status is given, so the page is shown as connected with no shell running.
  app.show_session(ssh.id, DisplayOnlySession{SessionStatus::connected()});
  const auto scene = paint_page(app, Rect{64, 0, 1280, 800});
  EXPECT_TRUE(scene.find_text("Disconnect"));
  EXPECT_FALSE(scene.find_text("Fullscreen"));
  // Scale and fullscreen are missing from the hit regions and, further down, from the accessible
  // tree, so neither a click nor an assistive tool can find them.
  EXPECT_FALSE(region_of<target::ToggleScale>(app));
  EXPECT_FALSE(region_of<target::ToggleFullscreen>(app));
  EXPECT_TRUE(scene.find_text("· 10.0.0.2:22 · shell"));
  const auto tree = accessibility(app.view());
  EXPECT_EQ(tree.find("remote.session.surface")->role, varn_ui::a11y::Role::Terminal);
  EXPECT_EQ(tree.find("remote.session.surface")->name, "Interactive SSH terminal");
  EXPECT_FALSE(tree.find("remote.session.scale"));
  EXPECT_FALSE(tree.find("remote.session.fullscreen"));
}

// The page's control has three outcomes: no value means that the id belongs to someone else and
// may be tried elsewhere, false means that the id is the page's but the action could not be done,
// and true means done.
TEST(SessionControls, IdsOfOtherPagesAreNotTheSessionPages) {
  app::testing::AppFixture fixture;
  for (const char* id : {"remote.form.save", "remote.nav.toggle", "remote.connection:nope:connect"}) {
    EXPECT_EQ(control(fixture.app->view(), id, {}), std::nullopt) << id;
  }
  // The trust-key action belongs to this page even when the connection part is not a valid id, so
  // the answer is false and not an empty optional.
  EXPECT_EQ(control(fixture.app->view(), "remote.connection:not-a-uuid:trust-key", {}), std::optional<bool>(false));
}

}  // namespace
}  // namespace remote::app::pages::session
