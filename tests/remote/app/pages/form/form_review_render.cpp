// Renders the four forms (new, edit, legacy RDP, Varn device) through the whole window, wide
// and narrow, at scale 1 and 2, into PNG files for review: form-review-render OUTPUT_DIR.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/launch/frame_painter.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/app/sample_set.hpp"

namespace {

using remote::app::RemoteApp;
namespace target = remote::app::target;

// Drives a fresh RemoteApp to one of four form states, paints the whole window and writes it as a
// PNG. Each entry pairs a name with a function that opens its form, and main crosses the entries
// with two sizes and two scales, 4 x 2 x 2 = 16 images. A new app for each image keeps the edits
// of one entry out of the next. The first failure ends the run with 1 and leaves the images
// already written in place.
struct Review {
  std::string name;
  void (*open)(RemoteApp& app);
};

// Precondition: the list holds a connection of this kind, since the search result is dereferenced
// as it stands.
const remote::doc::ConnectionProfile& first_of(const RemoteApp& app, remote::doc::ConnectionKind kind) {
  return *std::ranges::find(app.state().connections, kind, &remote::doc::ConnectionProfile::kind);
}

const Review kReviews[] = {
    {"new", [](RemoteApp& app) { app.activate(target::NewConnection{}); }},
    {"edit",
     [](RemoteApp& app) {
       app.activate(target::Edit{first_of(app, remote::doc::ConnectionKind::Ssh).id});
       // As if the user emptied the focused name field.
       app.arrange().form.name.clear();
       // The form and its text input each hold the name, so both are emptied to keep them in step.
       app.frame().text_inputs[remote::app::kNameField].set_text("");
       // Save fails on the empty name, so the form stays open and is painted with its problem
       // showing.
       app.activate(target::Save{});
     }},
    {"rdp", [](RemoteApp& app) { app.activate(target::Edit{first_of(app, remote::doc::ConnectionKind::Rdp).id}); }},
    {"varn",
     [](RemoteApp& app) {
       app.activate(target::NewConnection{});
       app.activate(target::PickDevice{1});
     }},
};

struct Size {
  std::string name;
  double width;
  double height;
};

const Size kSizes[] = {{"wide", 1280.0, 800.0}, {"narrow", 640.0, 820.0}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: form-review-render OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  std::filesystem::create_directories(output);
  const varn_ui::text_render::TextRenderer text;
  const auto colors = varn_ui::tokens::colors::Colors::dark();
  for (const Review& review : kReviews) {
    for (const Size& size : kSizes) {
      for (const double scale : {1.0, 2.0}) {
        RemoteApp app(remote::app::sample_connections(), remote::app::sample_devices());
        app.set_animations_enabled(false);
        review.open(app);
        const varn_ui::launch::FrameInput input{size.width, size.height, scale, true};
        const auto scene = varn_ui::launch::paint_scene(app, text, colors, input);
        // The frame is sized in pixels, the input in logical units: wide at scale 2 is 2560 x
        // 1600.
        auto frame = varn_ui::raster::Frame::create(static_cast<int>(size.width * scale),
                                                    static_cast<int>(size.height * scale));
        if (!frame) {
          std::fprintf(stderr, "%s\n", frame.error().c_str());
          return 1;
        }
        varn_ui::raster::Rasterizer rasterizer(text);
        varn_ui::launch::rasterize(rasterizer, scene, colors, input, *frame);
        // Gives names such as new-wide-1x.png. The cast drops any fraction, so two scales with the
        // same whole part would share a file.
        const auto path = output / (review.name + "-" + size.name + "-" + std::to_string(int(scale)) + "x.png");
        if (auto written = frame->write_png(path.string()); !written) {
          std::fprintf(stderr, "%s\n", written.error().c_str());
          return 1;
        }
        std::printf("%s\n", path.c_str());
      }
    }
  }
  return 0;
}
