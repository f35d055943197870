// Not a test: renders the forget-key confirmation, which no review scenario reaches (it needs a
// changed host key reported by a live SSH session), through the whole window for looking at:
// forget-dialog-render OUTPUT.png WIDTH HEIGHT SCALE
#include <cstdio>
#include <string>

#include "platform/ui/launch/frame_painter.hpp"
#include "platform/ui/launch/options.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/app/sample_set.hpp"

// Sets the dialog directly in the app's state, paints one scene from it and rasterizes that into a
// PNG, with no window or session involved. Bad arguments exit with 2, a frame that can't be
// created or written with 1.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: forget-dialog-render OUTPUT.png WIDTH HEIGHT SCALE\n");
    return 2;
  }
  // Joined into one string for the parser: 1280 and 800 become "1280x800".
  const auto size = varn_ui::launch::parse_size(std::string(argv[2]) + "x" + argv[3]);
  const auto scale = varn_ui::launch::parse_scale(argv[4]);
  if (!size || !scale) {
    // When both are bad, only the size's error is printed.
    std::fprintf(stderr, "%s\n", (size ? scale.error() : size.error()).c_str());
    return 2;
  }
  remote::app::RemoteApp app(remote::app::sample_connections(), remote::app::sample_devices());
  // Only a single frame is painted, so it must not depend on how far an animation has run.
  app.set_animations_enabled(false);
  const auto ssh = std::ranges::find(app.state().connections, remote::doc::ConnectionKind::Ssh,
                                     &remote::doc::ConnectionProfile::kind);
  // Id and signature come from the same profile, the first SSH one in the sample set.
  app.arrange().pending_confirmation = remote::app::confirmation::ForgetHostKey{ssh->id, remote::app::target_signature(*ssh)};
  const varn_ui::text_render::TextRenderer text;
  const auto colors = varn_ui::tokens::colors::Colors::dark();
  const varn_ui::launch::FrameInput input{double(size->first), double(size->second), *scale, true};
  const auto scene = varn_ui::launch::paint_scene(app, text, colors, input);
  // The frame is in scaled pixels, fractions cut off: a width of 1001 at scale 1.5 gives 1501. The
  // input above keeps the unscaled size and carries the scale separately.
  auto frame = varn_ui::raster::Frame::create(int(size->first * *scale), int(size->second * *scale));
  if (!frame) {
    std::fprintf(stderr, "%s\n", frame.error().c_str());
    return 1;
  }
  varn_ui::raster::Rasterizer rasterizer(text);
  varn_ui::launch::rasterize(rasterizer, scene, colors, input, *frame);
  if (auto written = frame->write_png(argv[1]); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
