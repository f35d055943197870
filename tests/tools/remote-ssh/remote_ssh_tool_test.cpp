// tools/remote-ssh against the real sshd fixture: the same environment rules, store and session
// as the application.
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "remote/ssh/known_hosts.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/scoped_environment.hpp"

namespace {

using test_support::ScopedEnv;
using test_support::SshdServer;

struct ToolRun {
  int exit_code = -1;
  std::string output;
};

// Only standard output is captured. Standard error goes wherever the test's own goes, so the texts
// compared below are what the tool prints as its regular output.
ToolRun run_tool(const std::string& arguments) {
  ToolRun run;
  FILE* pipe = ::popen((std::string(REMOTE_SSH_TOOL) + " " + arguments).c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(RemoteSshTool, ReportsTheHostKeyProblemThenConnectsOnceTrusted) {
  auto server = SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  const auto known_hosts = (*server)->scratch() / "known-hosts.json";
  // The tool is a child process and inherits these variables, which is how it gets the store path
  // and the password without either appearing among its arguments.
  ScopedEnv store("REMOTE_SSH_KNOWN_HOSTS", known_hosts.string());
  ScopedEnv secret("REMOTE_SSH_PASSWORD", SshdServer::kPassword);
  const std::string target = "127.0.0.1 " + std::to_string((*server)->port()) + " " + SshdServer::kUser;

  ToolRun first = run_tool(target + " --timeout 20");
  EXPECT_EQ(first.exit_code, 1) << first.output;
  // Stops at the digest's prefix because the rest depends on the server's key.
  const std::string needs_trust = "SSH host key for 127.0.0.1:" + std::to_string((*server)->port()) +
                                  " needs explicit trust: ssh-ed25519 SHA256:";
  EXPECT_NE(first.output.find("status: Failed: " + needs_trust), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("host-key problem: " + needs_trust), std::string::npos) << first.output;

  // The key is stored under the same host and port that the tool is given, in the file it reads,
  // so the second run differs from the first in trust alone.
  ASSERT_TRUE(remote::ssh::trust_host_key(
      known_hosts, "127.0.0.1", (*server)->port(),
      remote::ssh::testing::identity_of_public_key((*server)->host_public_key())));
  // A newline inside single quotes reaches the tool as typed Enter.
  ToolRun trusted = run_tool(target + " --send 'echo $((6*7))\n' --wait-for 42 --timeout 20");
  EXPECT_EQ(trusted.exit_code, 0) << trusted.output;
  EXPECT_NE(trusted.output.find("status: Connected\n"), std::string::npos) << trusted.output;
  EXPECT_NE(trusted.output.find("\n42\n"), std::string::npos) << trusted.output;
}

TEST(RemoteSshTool, StartRequestFailuresAreStatusTexts) {
  // A bare file name has no parent directory, which is what the start request refuses. No server
  // is started for this test.
  ScopedEnv store("REMOTE_SSH_KNOWN_HOSTS", "known-hosts.json");
  ToolRun run = run_tool("127.0.0.1 22 someone");
  EXPECT_EQ(run.exit_code, 1);
  // Compared whole, so an additional status line would fail the test too.
  EXPECT_EQ(run.output,
            "status: Failed: SSH host-key trust is unavailable: SSH host-key store has no private parent "
            "directory\n");
}

}  // namespace
