// The session page against real peers on loopback: an OpenSSH server, a TigerVNC server and
// the loopback device fabric. Input goes through the page's own entry points, the ones the
// window's routing calls; pictures are read back from a real render.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/identity/endpoint_id.hpp"
#include "platform/ui/fabric/loopback_fabric.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/app/sample_set.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/pages/session/session_page_fixture.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/sshd/sshd_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::app::pages::session {
namespace {

using doc::ConnectionKind;
using remote::session::SessionStatus;
using remote::ssh::testing::eventually;
using test_support::ScopedEnv;
using testing::paint_page;
using varn_ui::input::KeyEvent;
using varn_ui::input::NamedKey;
using varn_ui::scene::Rect;

// There is no key code here: the character travels as text alone, which is enough for the terminal
// path.
KeyEvent character(char c) { return KeyEvent{true, NamedKey::None, std::nullopt, {}, std::string(1, c), std::string(1, c)}; }
KeyEvent enter() { return KeyEvent{true, NamedKey::Enter, 28, {}, "\r", ""}; }
// Text is empty while Control is held, so the interrupt byte is derived from the character "c".
KeyEvent control_c() { return KeyEvent{true, NamedKey::None, 46, {.control = true}, "", "c"}; }

// Runs a command and answers its standard output.
std::string command_output(const std::string& command) {
  std::string output;
  // If the command cannot be started the answer is an empty string, and the exit status is not
  // reported; callers notice a failure because the expected text is absent.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
      output += buffer;
    }
    pclose(pipe);
  }
  return output;
}

// Holds one app and drives it by hand. Nothing advances on its own in the app's frame loop: a test
// calls frame(), usually inside eventually(), until the state it waits for appears.
class SessionPeers : public ::testing::Test {
 protected:
  // The app has to go first, because its sessions own the threads counted here. Locals of the test
  // body, such as the server, are already destroyed by this point, so the sessions must also be
  // able to end without their peer.
  void TearDown() override {
    fixture.reset();
    EXPECT_TRUE(eventually([] { return remote::ssh::testing::session_threads() == 0; }));
  }
  void make_app(std::vector<doc::ConnectionProfile> connections) {
    fixture = std::make_unique<app::testing::AppFixture>(std::move(connections));
  }
  RemoteApp& app() { return *fixture->app; }
  // Input and pictures pass between the fabric and the app before the tick, so the tick sees what
  // has just arrived. The SSH and VNC tests leave `fabric` null and just tick. The time passed is
  // the app's own last frame time, not a new reading of the clock.
  void frame() {
    if (fabric) {
      varn_ui::fabric::exchange(*fabric, *app().device_session_port());
    }
    app().tick(app().frame().last_frame);
  }
  // Runs a frame before looking, so polling this function is what moves the connection forward.
  bool connected() {
    frame();
    return app().session_status() == SessionStatus::connected();
  }
  void type(std::string_view text) {
    for (const char c : text) {
      EXPECT_TRUE(key_to_terminal_or_desktop(app().view(), character(c)));
    }
  }
  // Reads the terminal through the accessibility tree. A missing surface node or value gives an
  // empty string, so a caller can poll before the terminal exists.
  std::string terminal_text() {
    const auto tree = accessibility(app().view());
    const auto* surface = tree.find("remote.session.surface");
    return surface != nullptr && surface->value ? *surface->value : std::string();
  }
  // One frame rendered to pixels at scale 1.
  varn_ui::raster::Frame render(const Rect& area) {
    const auto scene = paint_page(app(), area);
    // The frame is sized by the area's right and bottom edges, not by its width and height, so
    // scene coordinates equal pixel coordinates even for an area that starts away from the origin.
    auto created = varn_ui::raster::Frame::create(static_cast<int>(area.x1), static_cast<int>(area.y1));
    EXPECT_TRUE(created);
    rasterizer.render(scene, *created, 1.0);
    return std::move(*created);
  }

  test_support::TempDir home;
  ScopedEnv live{"REMOTE_LIVE_SESSIONS", ""};
  std::unique_ptr<varn_ui::fabric::LoopbackFabric> fabric;
  std::unique_ptr<app::testing::AppFixture> fixture;
  // Uses the same text renderer as paint_page, so glyphs are drawn with the measurements the
  // layout was made with.
  varn_ui::raster::Rasterizer rasterizer{testing::text_renderer()};
  const Rect area{0, 0, 960, 748};  // a 960 x 700 live area
};

// Follows one SSH session from an unknown host key, through the trust confirmation, to typing in a
// live shell and interrupting a command.
TEST_F(SessionPeers, SshTrustKeyThenTypeIntoTheShell) {
  auto server = test_support::SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  // The test needs a store that does not hold the server's key yet, since the first attempt must
  // fail on it. The path lies in the server's scratch directory.
  ScopedEnv store("REMOTE_SSH_KNOWN_HOSTS", ((*server)->scratch() / "known-hosts.json").string());
  ScopedEnv secret("REMOTE_SSH_PASSWORD", test_support::SshdServer::kPassword);
  auto target = app::testing::profile("sshd", ConnectionKind::Ssh, "127.0.0.1", (*server)->port());
  target.user = test_support::SshdServer::kUser;
  make_app({target});

  // First contact: the card offers "Trust key" where "Retry" would be.
  app().activate(target::StartSession{target.id});
  // The failure is the expected outcome here: a host key that nobody has accepted stops the
  // connection.
  ASSERT_TRUE(eventually([&] {
    frame();
    return app().session_status() && app().session_status()->state == SessionStatus::State::Failed;
  }));
  auto scene = paint_page(app(), area);
  EXPECT_TRUE(scene.find_text("Trust key"));
  EXPECT_TRUE(scene.find_text("Back to list"));
  EXPECT_FALSE(scene.find_text("Retry"));
  EXPECT_FALSE(testing::region_of<target::Connect>(app()));
  // Points into the frame's hit regions, so it is used before the next paint clears them.
  const HitRegion* trust = testing::region_of<target::TrustHostKey>(app());
  ASSERT_TRUE(trust);
  const std::string prefix = "remote.connection:" + target.id.to_string();
  auto tree = accessibility(app().view());
  EXPECT_FALSE(tree.find(prefix + ":connect"));
  const auto* trust_node = tree.find(prefix + ":trust-key");
  ASSERT_TRUE(trust_node);
  EXPECT_EQ(trust_node->name, "Trust key");
  EXPECT_EQ(trust_node->bounds, trust->rect);

  // The key button opens the trust confirmation; trusting the observed key reconnects.
  // Through the window's own control entry, as the accessibility tree and the control socket reach it.
  ASSERT_TRUE(app().control(prefix + ":trust-key", {}));
  ASSERT_TRUE(app().state().pending_confirmation);
  // The key is copied out because the next line destroys the confirmation it lives in.
  const auto observed = std::get<confirmation::TrustHostKey>(*app().state().pending_confirmation).observed;
  app().arrange().pending_confirmation.reset();
  // The operation names both the connection and the observed key, so what is accepted is the key
  // that was shown, not whatever the server offers next.
  const auto trusted = app().run_operation(
      varn_ui::app::RequestedKind::Background, "remote.operation", actions::encode_operation(actions::TrustSshHostKey{target.id, observed}).payload);
  ASSERT_EQ(trusted, varn_ui::app::RunResult(varn_ui::app::operation::Done{}));
  // No second StartSession is issued: accepting the key has to reconnect by itself.
  ASSERT_TRUE(eventually([&] { return connected(); }));

  // Keys reach the shell only while its page is shown.
  app().arrange().page = page::List{};
  // The key must be refused, not just ignored; an 'x' that got through would also spoil the echo
  // command typed next.
  EXPECT_FALSE(key_to_terminal_or_desktop(app().view(), character('x')));
  app().arrange().page = page::Session{target.id};
  // The shell joins hel''lo into hello, while the echoed command line still contains the quotes. A
  // line that starts with hello can therefore only be output, which proves that the command ran.
  type("echo hel''lo");
  EXPECT_TRUE(key_to_terminal_or_desktop(app().view(), enter()));
  ASSERT_TRUE(eventually([&] {
    frame();
    return terminal_text().find("\nhello") != std::string::npos;
  })) << terminal_text();
  scene = paint_page(app(), area);
  const auto runs = scene.text_runs();
  EXPECT_TRUE(std::ranges::any_of(runs, [](const auto* run) { return run->text == "hello"; }));

  // Control+C interrupts a running command: the next prompt comes long before it would end.
  type("sleep 60");
  EXPECT_TRUE(key_to_terminal_or_desktop(app().view(), enter()));
  // Gives the shell time to start sleep, so that Control+C meets a running command and not a
  // half-read line.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(key_to_terminal_or_desktop(app().view(), control_c()));
  type("echo after''wards");
  EXPECT_TRUE(key_to_terminal_or_desktop(app().view(), enter()));
  // The limit of 20 seconds is well under the 60 of the sleep, so output in time shows that the
  // command was interrupted and did not simply finish.
  EXPECT_TRUE(eventually(
      [&] {
        frame();
        return terminal_text().find("\nafterwards") != std::string::npos;
      },
      std::chrono::seconds(20)))
      << terminal_text();
}

// Checks the picture and the pointer with the same mapping, once scaled to fit and once at 1:1: a
// known rectangle must appear where the mapping says, and a click there must reach the right
// remote pixel.
TEST_F(SessionPeers, VncPictureLandsAtTheMappedPlaceAndClicksMoveTheRemotePointer) {
  auto server = test_support::XvncServer::start({});
  ASSERT_TRUE(server) << server.error();
  ScopedEnv no_password("REMOTE_VNC_PASSWORD", std::nullopt);
  const auto target = app::testing::profile("xvnc", ConnectionKind::Vnc, "127.0.0.1", (*server)->port());
  make_app({target});
  app().activate(target::StartSession{target.id});
  ASSERT_TRUE(eventually([&] { return connected(); }));
  // Red covers x 100 to 139 and y 60 to 89 of the framebuffer, so (120, 75) lies inside and (90,
  // 75) just left of it.
  ASSERT_TRUE((*server)->fill_rectangle(100, 60, 40, 30, 0xff0000));
  ASSERT_TRUE(eventually([&] {
    frame();
    const auto& picture = app().frame().session_view.picture;
    // A pixel's offset is (row * 320 + column) * 4 bytes. Red alone would also match white, so
    // green has to be 0 as well.
    return picture && picture->rgba[(75 * 320 + 120) * 4] == 255 && picture->rgba[(75 * 320 + 120) * 4 + 1] == 0;
  }));

  // `left` and `top` are where framebuffer pixel (0, 0) lands in the window.
  struct Case {
    bool fit;
    double scale;
    double left;
    double top;
  };
  // Height is the limit, as 700 / 240 = 2.917 is less than 960 / 320 = 3. The picture is then
  // 933.3 wide and starts at 13.3. At 1:1 it is centred at (960 - 320) / 2 = 320 and 48 + (700 -
  // 240) / 2 = 278.
  const double fit_scale = 700.0 / 240;
  for (const Case c : {Case{true, fit_scale, (960 - 320 * fit_scale) / 2, 48}, Case{false, 1, 320, 278}}) {
    app().arrange().session_display.scale_to_fit = c.fit;
    // The display mode is set before this paint, because the paint produces the picture rectangle
    // checked below.
    const auto pixels = render(area);
    const auto at = [&](double fx, double fy) {
      return pixels.pixel_at(static_cast<int>(c.left + fx * c.scale), static_cast<int>(c.top + fy * c.scale));
    };
    EXPECT_EQ(at(120, 75), (varn_ui::raster::Frame::Pixel{255, 0, 0, 255})) << c.fit;
    EXPECT_NE(at(90, 75), (varn_ui::raster::Frame::Pixel{255, 0, 0, 255})) << c.fit;
    ASSERT_TRUE(app().frame().session_view.desktop_rect);
    EXPECT_NEAR(app().frame().session_view.desktop_rect->x0, c.left, 1e-9);

    // A click at framebuffer (200, 150) moves the Xvnc pointer there.
    const double x = c.left + 200.5 * c.scale;
    const double y = c.top + 150.5 * c.scale;
    EXPECT_TRUE(pointer_to_remote(app().view(), varn_ui::input::PointerMove{{x, y}}));
    EXPECT_TRUE(pointer_to_remote(app().view(), testing::press({x, y})));
    const auto release = testing::press({x, y}, false);
    EXPECT_TRUE(pointer_to_remote(app().view(), release));
    // The remote pointer moves asynchronously, so its position is polled. The space after 150
    // keeps a longer number from matching.
    EXPECT_TRUE(eventually([&] {
      return command_output("DISPLAY=" + (*server)->display() + " xdotool getmouselocation").starts_with(
          "x:200 y:150 ");
    })) << command_output("DISPLAY=" + (*server)->display() + " xdotool getmouselocation");
    // Moves the remote pointer away, so that the next round cannot pass on the old position. Even
    // when scaled, 20 and 10 window units are about 6.9 and 3.4 remote pixels, enough to reach
    // (207, 153).
    EXPECT_TRUE(pointer_to_remote(app().view(), varn_ui::input::PointerMove{{x + 20, y + 10}}));
  }
}

// Uses an in-process device in place of a network peer: its picture has to change over time, and a
// click has to arrive as the exact input sequence.
TEST_F(SessionPeers, DevicePictureMovesAndALeftClickReachesTheFabric) {
  const auto device = sample_devices()[0];
  const auto endpoint = varn_identity::EndpointId::parse(device.endpoint_id);
  ASSERT_TRUE(endpoint);
  // The loopback device gets the same endpoint as the profile below, which is how the session
  // finds it. From here on frame() also exchanges with the fabric.
  fabric = std::make_unique<varn_ui::fabric::LoopbackFabric>(
      std::vector{varn_ui::fabric::LoopbackDevice{endpoint->bytes(), 320, 240, 30}});
  const auto target = app::testing::profile("studio", ConnectionKind::Varn, device.endpoint_id, 0,
                                            doc::AuthMethod::DeviceIdentity);
  make_app({target});
  app().activate(target::StartSession{target.id});
  // Being connected is not enough, as the code below reads the first picture at once.
  ASSERT_TRUE(eventually([&] { return connected() && app().frame().session_view.picture; }));
  const auto first_id = app().frame().session_view.picture_id;
  // The pixels are copied because later frames replace the picture they belong to.
  const std::vector<std::uint8_t> first(app().frame().session_view.picture->rgba.begin(),
                                        app().frame().session_view.picture->rgba.end());
  ASSERT_TRUE(eventually([&] {
    frame();
    const auto& picture = app().frame().session_view.picture;
    // A higher id alone would also fit a repeated identical picture, so the pixels are compared
    // too.
    return app().frame().session_view.picture_id > first_id && !std::ranges::equal(picture->rgba, first);
  })) << "the test pattern never moved";

  // The pixels are not needed; painting is what sets the picture rectangle that the click is aimed
  // at.
  render(area);
  ASSERT_TRUE(app().frame().session_view.desktop_rect);
  const auto centre = app().frame().session_view.desktop_rect->center();
  EXPECT_TRUE(pointer_to_remote(app().view(), testing::press(centre)));
  const auto release = testing::press(centre, false);
  EXPECT_TRUE(pointer_to_remote(app().view(), release));
  // One frame has to carry the queued input to the fabric; there is no polling here.
  frame();
  std::vector<varn_ui::fabric::DeviceInput> buttons;
  // Pointer moves are left out, so the comparison covers activation and buttons alone.
  for (const auto& recorded : fabric->recorded_input()) {
    if (!std::holds_alternative<varn_ui::fabric::PointerMove>(recorded.input)) {
      buttons.push_back(recorded.input);
    }
  }
  // The whole list is compared, so order and number both count: activation comes before the press,
  // and a doubled press or release would fail.
  const std::vector<varn_ui::fabric::DeviceInput> expected = {varn_ui::fabric::Activate{},
                                                              varn_ui::fabric::ButtonInput{true, 0x110},
                                                              varn_ui::fabric::ButtonInput{false, 0x110}};
  EXPECT_EQ(buttons, expected);
}

}  // namespace
}  // namespace remote::app::pages::session
