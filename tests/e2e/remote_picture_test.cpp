// Profiles made through the form for a real Xvnc and for the in-process fabric's device reach a
// connected session whose remote picture fills the desktop surface of the window.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/e2e/driven_program.hpp"
#include "tests/e2e/picture_probe.hpp"

namespace remote::e2e {
namespace {

struct ExpectedColour {
  const char* what;
  std::uint32_t rgb;
  int tolerance;
  double share;  // of the surface's area, at least
};

class RemotePicture : public DrivenProgram {
 protected:
  // Connects `id` through its dialog and waits until every colour covers its share of the
  // desktop surface in the window's real pixels. The tree cannot tell a received picture from
  // the waiting text (both are one canvas node of the same bounds), so the pixels decide.
  void expect_picture(const std::string& id, const std::string& name,
                      const std::vector<ExpectedColour>& colours) {
    const auto opened = connect_through_dialog(id, name);
    ASSERT_TRUE(opened) << opened.error();
    const auto connected = wait_until_connected(id);
    ASSERT_TRUE(connected) << connected.error() << "\nthe program wrote: " << program_errors();
    const auto surface = session_surface();
    ASSERT_TRUE(surface) << surface.error();
    EXPECT_EQ(text_of(*surface, "role"), "canvas");
    EXPECT_EQ(text_of(*surface, "name"), "Interactive remote desktop");
    const json bounds = surface->value("bounds", json());
    const std::size_t area = area_of(bounds);
    ASSERT_GT(area, 0u) << surface->dump();

    std::string seen;
    const auto shown = poll(
        [&]() -> std::expected<json, std::string> {
          const auto picture = capture();
          if (!picture) {
            return std::unexpected(picture.error());
          }
          json shares = json::object();
          for (const ExpectedColour& colour : colours) {
            shares[colour.what] =
                static_cast<double>(pixels_near(*picture, bounds, colour.rgb, colour.tolerance)) /
                static_cast<double>(area);
          }
          return shares;
        },
        [&](const json& shares) {
          return std::ranges::all_of(
              colours, [&](const ExpectedColour& c) { return shares.value(c.what, 0.0) >= c.share; });
        },
        "the remote picture on the desktop surface (shares of its area per colour)");
    ASSERT_TRUE(shown) << shown.error();

    const auto back = disconnect_to_list();
    ASSERT_TRUE(back) << back.error();
  }
};

TEST_F(RemotePicture, AVncProfileFromTheFormShowsTheXvncDesktop) {
  constexpr std::uint32_t desktop_colour = 0xc83296;
  auto server = test_support::XvncServer::start({.width = 320, .height = 240, .password = kVncPassword});
  ASSERT_TRUE(server) << server.error();
  xvnc_ = std::move(*server);
  const auto painted = xvnc_->fill_rectangle(0, 0, 320, 240, desktop_colour);
  ASSERT_TRUE(painted) << painted.error();

  const std::string name = "E2E desktop";
  // A new form starts as SSH on port 22; switching to VNC keeps a port that is set.
  const auto id = save_new_profile({{"remote.kind:VNC"},
                                    {"remote.field:name", name},
                                    {"remote.field:host", "127.0.0.1"},
                                    {"remote.field:port", std::to_string(xvnc_->port())}},
                                   name);
  ASSERT_TRUE(id) << id.error();
  const auto stored = store_holds_only({{"id", *id},
                                        {"name", name},
                                        {"host", "127.0.0.1"},
                                        {"port", xvnc_->port()},
                                        {"user", ""},
                                        {"kind", "VNC"},
                                        {"auth", "Password"},
                                        {"favorite", false}});
  EXPECT_TRUE(stored) << stored.error();
  // Scaled to fit, the 4:3 desktop covers well over half of the surface.
  expect_picture(*id, name, {{"the Xvnc desktop's colour", desktop_colour, 8, 0.5}});
}

TEST_F(RemotePicture, ADeviceProfileFromTheFormShowsTheLoopbackDevicesPicture) {
  const std::string name = "E2E device";
  const auto id = save_new_profile(
      {{"remote.kind:Varn"}, {"remote.field:name", name}, {"remote.field:host", kLoopbackDevice}}, name);
  ASSERT_TRUE(id) << id.error();
  const auto stored = store_holds_only({{"id", *id},
                                        {"name", name},
                                        {"host", kLoopbackDevice},
                                        {"kind", "Varn"},
                                        {"auth", "Device identity"}});
  EXPECT_TRUE(stored) << stored.error();
  // The device streams colour bars, each an eighth of the picture, through a lossy codec.
  expect_picture(*id, name,
                 {{"the yellow bar", 0xbfbf00, 28, 0.05},
                  {"the cyan bar", 0x00bfbf, 28, 0.05},
                  {"the magenta bar", 0xbf00bf, 28, 0.05}});
}

}  // namespace
}  // namespace remote::e2e
