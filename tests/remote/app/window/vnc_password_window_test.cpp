// The VNC password through the real program against a real Xvnc: once the session is over, the
// program's memory holds it only where it came from, the environment it was started with.
#include <gtest/gtest.h>

#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/window/session_window.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;

// Long enough that a copy in a freed block keeps its second half whole: glibc writes its free
// list pointers over the first 16 bytes of a freed block, and the check looks for the rest.
constexpr std::string_view kPassword = "vnc-password-in-memory-check-7f3a9c2e";

TEST_F(SessionWindowTest, TheVncPasswordIsLeftOnlyInTheEnvironmentAfterTheSession) {
  auto server = test_support::XvncServer::start({.width = 640, .height = 480, .password = std::string(kPassword)});
  ASSERT_TRUE(server) << server.error();
  test_support::ScopedEnv password("REMOTE_VNC_PASSWORD", std::string(kPassword));
  const auto profile = testing::profile("xvnc", doc::ConnectionKind::Vnc, "127.0.0.1", (*server)->port());
  ASSERT_NO_FATAL_FAILURE(store({profile}));
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(connect(profile));
  ASSERT_TRUE(wait_for_session("connected")) << ask("status").dump();
  ASSERT_NO_FATAL_FAILURE(click_node("remote.session.disconnect"));
  ASSERT_TRUE(wait_for_session("none", 10s)) << ask("status").dump();
  if (!kCanDumpCore) {
    GTEST_SKIP() << "no core dump of a sanitizer build";
  }

  const std::filesystem::path core = dump_core();
  ASSERT_FALSE(core.empty());
  const std::string_view tail = kPassword.substr(16);
  EXPECT_EQ(occurrences_in_file(core, "REMOTE_VNC_PASSWORD=" + std::string(kPassword)), 1u)
      << "the environment the program started with";
  EXPECT_EQ(occurrences_in_file(core, tail), 1u) << "a copy of the password outlived the session";
  std::filesystem::remove(core);
  server->reset();
}

}  // namespace
}  // namespace remote::app::window_testing
