// The program: hands the launch specification to the toolkit, which owns the process from here.
#include "platform/ui/launch/run.hpp"
#include "remote/app/launch.hpp"

int main() { varn_ui::launch::run_or_exit(remote::app::remote_launch_spec()); }
