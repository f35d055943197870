/*
 * Compares the identity computed for a host key with what OpenSSH reports for the same key, and
 * pins the wording of the host-key messages. For each key type, ssh-keygen writes a key pair and
 * prints its fingerprint, libssh loads the public half, and host_key_identity must agree with
 * both. The message test needs no keys: it uses made-up identities and compares whole strings.
 */
#include "remote/ssh/host_key_identity.hpp"

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "remote/ssh/host_key_problem.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::ssh {
namespace {

// Returns what the command wrote to standard output. The exit status is not looked at: a pipe that
// can't be opened, or a command that prints nothing, gives an empty string.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string output;
  if (!pipe) {
    return output;
  }
  char buffer[512];
  // fgets returns at most 511 characters at a time; longer lines are joined from pieces.
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    output += buffer;
  }
  return output;
}

// The second word of `ssh-keygen -lf KEY`: "256 SHA256:... comment (ED25519)".
std::string openssh_fingerprint(const std::filesystem::path& public_key) {
  const std::string line = run("ssh-keygen -E sha256 -lf '" + public_key.string() + "'");
  // For "256 SHA256:abc test (ED25519)" the spaces found are at 3 and 14, which leaves
  // "SHA256:abc". With no space at all, start + 1 wraps to 0, and the check on start below still
  // gives an empty string.
  const auto start = line.find(' ');
  const auto end = line.find(' ', start + 1);
  return start == std::string::npos || end == std::string::npos ? ""
                                                                : line.substr(start + 1, end - start - 1);
}

TEST(HostKeyIdentity, MatchesOpenSshForGeneratedKeys) {
  test_support::TempDir dir;
  struct Case {
    const char* keygen_arguments;
    const char* algorithm;
  };
  const Case cases[] = {
      {"-t ed25519", "ssh-ed25519"},
      {"-t ecdsa -b 256", "ecdsa-sha2-nistp256"},
      {"-t ecdsa -b 384", "ecdsa-sha2-nistp384"},
      {"-t ecdsa -b 521", "ecdsa-sha2-nistp521"},
      {"-t rsa -b 2048", "ssh-rsa"},
  };
  // Numbers the files, since ssh-keygen asks before it overwrites an existing key.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keygen_arguments);
    const auto key_path = dir / ("key" + std::to_string(index++));
    // The empty passphrase and the input from /dev/null keep ssh-keygen from waiting for an
    // answer.
    ASSERT_EQ(std::system(("ssh-keygen -q " + std::string(c.keygen_arguments) + " -N '' -C test -f '" +
                           key_path.string() + "' </dev/null >/dev/null")
                              .c_str()),
              0)
        << "ssh-keygen is missing: install openssh-client";
    const std::string expected = openssh_fingerprint(key_path.string() + ".pub");
    // Stops here if the reference itself is missing, before anything is compared with it.
    ASSERT_EQ(expected.rfind("SHA256:", 0), 0u) << expected;

    ssh_key raw = nullptr;
    ASSERT_EQ(ssh_pki_import_pubkey_file((key_path.string() + ".pub").c_str(), &raw), SSH_OK);
    // Takes over the imported key, so it is freed at the end of each round, also when an assertion
    // returns early.
    std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> key(raw, ssh_key_free);
    auto identity = host_key_identity(key.get());
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(identity->algorithm, c.algorithm);
    EXPECT_EQ(identity->fingerprint, expected);
    // SHA-256 gives 32 bytes, which Base64 writes as 44 characters including one "="; without it,
    // 43 remain.
    EXPECT_EQ(identity->fingerprint.size(), std::string("SHA256:").size() + 43) << "no Base64 padding";
  }
}

TEST(HostKeyProblem, Texts) {
  const HostKeyIdentity pinned{"ssh-ed25519", "SHA256:AAAA"};
  const HostKeyIdentity shown{"ssh-rsa", "SHA256:BBBB"};
  struct Case {
    HostKeyProblem problem;
    const char* text;
  };
  const Case cases[] = {
      {{HostKeyProblem::NeedsTrust{shown}},
       "SSH host key for example.com:2222 needs explicit trust: ssh-rsa SHA256:BBBB"},
      {{HostKeyProblem::Changed{pinned, shown}},
       "SSH host key changed for example.com:2222. Expected ssh-ed25519 SHA256:AAAA; received ssh-rsa "
       "SHA256:BBBB. Connection blocked."},
      {{HostKeyProblem::StoreUnavailable{"SSH host-key store must be a regular file"}},
       "SSH host-key store is unavailable: SSH host-key store must be a regular file"},
  };
  // Host and port are passed in separately; the problem holds only identities or the store's
  // error.
  for (const auto& c : cases) {
    EXPECT_EQ(describe_host_key_problem(c.problem, "example.com", 2222), c.text);
  }
}

}  // namespace
}  // namespace remote::ssh
