// A program that leaves through run_or_exit, with an object whose static destructor says so:
// the launcher must flush what was written and must not run that destructor.
#include <cstdio>

#include "platform/ui/launch/run.hpp"

namespace {

struct SaysWhenDestroyed {
  ~SaysWhenDestroyed() {
    std::fputs("static destructor ran\n", stdout);
    std::fflush(stdout);
  }
};

SaysWhenDestroyed says_when_destroyed;

}  // namespace

int main() {
  // Standard output is a pipe in the test, so this line stays in the buffer until a flush.
  std::fputs("written before the launch\n", stdout);
  varn_ui::launch::LaunchSpec spec;
  spec.app_id = "dev.varn.exitprobe";
  spec.build = [] { return std::make_unique<varn_ui::app::App>(); };
  varn_ui::launch::run_or_exit(std::move(spec));
}
