// The real launch of the program, with its device fabric wrapped in a recorder: every device
// input request the application queues is written as one line to the file named by
// REMOTE_TEST_DEVICE_INPUT_LOG before it goes on to the fabric, so a window test can see what a
// click or a key in the real window sent.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/ui/launch/run.hpp"
#include "remote/app/launch.hpp"
#include "tests/remote/app/session_program/recorded_input.hpp"

namespace {

using varn_ui::fabric::DeviceFabric;

class RecordingFabric final : public DeviceFabric {
 public:
  RecordingFabric(std::unique_ptr<DeviceFabric> fabric, const std::string& log_path)
      : fabric_(std::move(fabric)), log_(log_path, std::ios::app) {}

  void submit(varn_ui::fabric::DeviceRequest request) override {
    if (const auto* input = std::get_if<varn_ui::fabric::SendDeviceInput>(&request)) {
      // Flushed per line: the test reads the file while the program runs.
      log_ << remote::app::session_program::recorded_line(input->input) << std::endl;
    }
    fabric_->submit(std::move(request));
  }
  std::vector<varn_ui::fabric::DeviceSessionEvent> take_events() override { return fabric_->take_events(); }

 private:
  std::unique_ptr<DeviceFabric> fabric_;
  std::ofstream log_;
};

}  // namespace

int main() {
  const char* log_path = std::getenv("REMOTE_TEST_DEVICE_INPUT_LOG");
  if (log_path == nullptr || *log_path == '\0') {
    std::fputs("recording-device-program: set REMOTE_TEST_DEVICE_INPUT_LOG\n", stderr);
    return 2;
  }
  auto spec = remote::app::remote_launch_spec();
  spec.device_fabric = [open_fabric = spec.device_fabric, path = std::string(log_path)]() -> std::unique_ptr<DeviceFabric> {
    auto fabric = open_fabric();
    if (!fabric) {
      return nullptr;  // no REMOTE_LOOPBACK_DEVICES: nothing to record
    }
    return std::make_unique<RecordingFabric>(std::move(fabric), path);
  };
  varn_ui::launch::run_or_exit(std::move(spec));
}
