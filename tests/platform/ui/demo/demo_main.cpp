// The widget demo as a program: run it in a window, or render it with --render. With
// VARN_DOCUMENT_PATH set it keeps its note in that document store.
#include <cstdio>

#include "platform/base/environment.hpp"
#include "platform/ui/launch/persisted_store.hpp"
#include "platform/ui/launch/run.hpp"
#include "tests/platform/ui/demo/demo_actions.hpp"
#include "tests/platform/ui/demo/demo_app.hpp"

int main() {
  varn_ui::launch::LaunchSpec spec;
  spec.app_id = "dev.varn.uidemo";
  spec.title = "Widget demo";
  spec.window_size = [] { return std::pair{1280, 800}; };
  const bool trace = varn_base::env::text("VARN_UI_TRACE") == std::optional<std::string>("1");
  spec.build = [trace]() -> std::unique_ptr<varn_ui::app::App> {
    varn_ui::demo::DemoApp::Reporter reporter;
    if (trace) {
      reporter = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      };
    }
    return std::make_unique<varn_ui::demo::DemoApp>(reporter);
  };
  spec.register_actions = varn_ui::demo::register_demo_actions;
  // Only on request: a demo run should not leave a store in the user's data directory.
  if (varn_base::env::bytes("VARN_DOCUMENT_PATH").value_or("").empty()) {
    spec.open_document = 0;
  }
  spec.persistence = varn_ui::launch::open_persisted_document;
  varn_ui::launch::run_or_exit(std::move(spec));
}
