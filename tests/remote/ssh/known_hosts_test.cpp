/*
 * Exercises the JSON store of trusted SSH host keys on real files in a private temporary
 * directory. Loading, checking, trusting and forgetting are tested one by one and in sequence, and
 * the results are compared as exact bytes, modes and directory listings. Trust and forget load the
 * store before they change it, so a file that can't be loaded must stop them with the same error.
 * The tests of refused files also check that nothing was changed, since a damaged or replaced
 * store must not silently lose its pins.
 */
#include "remote/ssh/known_hosts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/remote/ssh/file_helpers.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::ssh {
namespace {

using testing::make_directory;
using testing::mode_of;
using testing::names_in;
using testing::read_file;
using testing::write_file;

// The fingerprints are repeated as text in the layouts below and in the test with unknown members,
// so a change here must be made there too.
const HostKeyIdentity kEd25519{"ssh-ed25519", "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s"};
const HostKeyIdentity kRsa{"ssh-rsa", "SHA256:ZhN1pVqk6Kc4T3b1n3sD3W0hQmR8yqnY9bq0gW0Yx3A"};

// An empty list stays on one line, and the file ends without a newline.
constexpr const char* kEmptyLayout = "{\n  \"entries\": []\n}";

// Fixes the indentation and the order of the members; comparing with it catches changes that a
// JSON parser would not notice.
constexpr const char* kOneEntryLayout =
    "{\n"
    "  \"entries\": [\n"
    "    {\n"
    "      \"host\": \"example.com\",\n"
    "      \"port\": 22,\n"
    "      \"identity\": {\n"
    "        \"algorithm\": \"ssh-ed25519\",\n"
    "        \"fingerprint\": \"SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s\"\n"
    "      }\n"
    "    }\n"
    "  ]\n"
    "}";

constexpr const char* kTwoEntryLayout =
    "{\n"
    "  \"entries\": [\n"
    "    {\n"
    "      \"host\": \"example.com\",\n"
    "      \"port\": 22,\n"
    "      \"identity\": {\n"
    "        \"algorithm\": \"ssh-ed25519\",\n"
    "        \"fingerprint\": \"SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s\"\n"
    "      }\n"
    "    },\n"
    "    {\n"
    "      \"host\": \"10.0.0.7\",\n"
    "      \"port\": 2222,\n"
    "      \"identity\": {\n"
    "        \"algorithm\": \"ssh-rsa\",\n"
    "        \"fingerprint\": \"SHA256:ZhN1pVqk6Kc4T3b1n3sD3W0hQmR8yqnY9bq0gW0Yx3A\"\n"
    "      }\n"
    "    }\n"
    "  ]\n"
    "}";

// The port is passed as text so that tests can put in values that are not valid ports, such as -1,
// 22.5 or an array. The host is inserted without escaping, so it must not contain quotes or
// backslashes.
std::string entry_json(const std::string& host, const std::string& port, const HostKeyIdentity& identity) {
  return R"({"host": ")" + host + R"(", "port": )" + port + R"(, "identity": {"algorithm": ")" +
         identity.algorithm + R"(", "fingerprint": ")" + identity.fingerprint + R"("}})";
}

struct timespec modification_time(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mtim;
}

// A file replaced through a rename gets another inode even when its bytes are the same, so this
// shows a rewrite that a comparison of contents would miss.
ino_t inode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_ino;
}

// Each test gets its own directory, and the store file does not exist until the test makes it.
class KnownHostsStore : public ::testing::Test {
 protected:
  test_support::TempDir dir_;  // mkdtemp makes it 0700, a valid private parent
  std::filesystem::path path_ = dir_ / "known-hosts.json";
};

// A missing file is a normal state, not an error: loading gives no entries, and only trusting a
// key creates the file.
TEST_F(KnownHostsStore, NoFileYetIsAnEmptyStore) {
  auto store = load_known_hosts(path_);
  ASSERT_TRUE(store) << store.error();
  EXPECT_TRUE(store->entries.empty());
  EXPECT_EQ(check_host_key(*store, "example.com", 22, kEd25519).outcome,
            HostKeyCheck(HostKeyCheck::Unknown{kEd25519}).outcome);

  // The result has two levels: the call itself succeeded, and its value tells whether an entry was
  // removed.
  auto forgotten = forget_host_key(path_, "example.com", 22);
  ASSERT_TRUE(forgotten) << forgotten.error();
  EXPECT_FALSE(*forgotten);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "forgetting nothing must not create the file";

  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kEd25519));
  EXPECT_EQ(read_file(path_), kOneEntryLayout);
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"known-hosts.json"}) << "no temporary file left";
}

TEST_F(KnownHostsStore, SavedLayoutIsByteExact) {
  // Saves directly, without the load that trust and forget do first, so the expected text depends
  // on the given entries alone.
  ASSERT_TRUE(save_known_hosts(path_, KnownHosts{}));
  EXPECT_EQ(read_file(path_), kEmptyLayout);

  ASSERT_TRUE(save_known_hosts(path_, KnownHosts{{{"example.com", 22, kEd25519}}}));
  EXPECT_EQ(read_file(path_), kOneEntryLayout);

  ASSERT_TRUE(save_known_hosts(path_, KnownHosts{{{"example.com", 22, kEd25519}, {"10.0.0.7", 2222, kRsa}}}));
  EXPECT_EQ(read_file(path_), kTwoEntryLayout);
  EXPECT_EQ(mode_of(path_), 0600u);

  // Loading the written file must give back the same entries in the same order.
  auto reloaded = load_known_hosts(path_);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_EQ(*reloaded, (KnownHosts{{{"example.com", 22, kEd25519}, {"10.0.0.7", 2222, kRsa}}}));
}

TEST_F(KnownHostsStore, TrustingThePinnedIdentityAgainWritesNothing) {
  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kEd25519));
  // An old modification time makes any rewrite visible, however coarse the clock.
  const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets the access and the modification time to the same old value; the check below compares the
  // seconds.
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), long_ago, 0), 0);
  const auto bytes = read_file(path_);
  const ino_t inode = inode_of(path_);

  // The same host, port and identity succeeds as if it had been added, but must not touch the
  // file.
  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kEd25519));

  EXPECT_EQ(read_file(path_), bytes);
  EXPECT_EQ(modification_time(path_).tv_sec, 1000000000);
  EXPECT_EQ(inode_of(path_), inode) << "an atomic rewrite would have replaced the file";
}

// A pin can't be replaced in one step. The caller has to forget the old key before another is
// accepted, so a changed key is never taken over by accident.
TEST_F(KnownHostsStore, RetrustWithAnotherIdentityNeedsForgetFirst) {
  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kEd25519));
  const auto before = read_file(path_);

  auto refused = trust_host_key(path_, "example.com", 22, kRsa);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a different trusted host key already exists; forget it before retrusting");
  EXPECT_EQ(read_file(path_), before);

  // Forgetting the last entry leaves a file with an empty list; the file is not deleted.
  auto forgotten = forget_host_key(path_, "example.com", 22);
  ASSERT_TRUE(forgotten) << forgotten.error();
  EXPECT_TRUE(*forgotten);
  EXPECT_EQ(read_file(path_), kEmptyLayout);

  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kRsa));
  auto store = load_known_hosts(path_);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->entries, (std::vector<KnownHostEntry>{{"example.com", 22, kRsa}}));
}

// Host names are compared as plain text, with no case folding or trimming, and the port is part of
// the key.
TEST_F(KnownHostsStore, HostAndPortMatchExactly) {
  ASSERT_TRUE(trust_host_key(path_, "Example.com", 22, kEd25519));
  auto store = load_known_hosts(path_);
  ASSERT_TRUE(store);

  struct Case {
    const char* host;
    std::uint16_t port;
    HostKeyIdentity observed;
    HostKeyCheck expected;
  };
  // Only the first two rows find the pin: the same identity is trusted, and another one is
  // reported as changed with the pinned key first. Another case, another port or a trailing space
  // makes the host unknown, not changed.
  const Case cases[] = {
      {"Example.com", 22, kEd25519, {HostKeyCheck::Trusted{}}},
      {"Example.com", 22, kRsa, {HostKeyCheck::Changed{kEd25519, kRsa}}},
      {"example.com", 22, kEd25519, {HostKeyCheck::Unknown{kEd25519}}},
      {"Example.com", 2222, kEd25519, {HostKeyCheck::Unknown{kEd25519}}},
      {"Example.com ", 22, kEd25519, {HostKeyCheck::Unknown{kEd25519}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_host_key(*store, c.host, c.port, c.observed), c.expected) << c.host << ":" << c.port;
  }

  // Both pins live side by side: same host text, another port.
  ASSERT_TRUE(trust_host_key(path_, "Example.com", 2222, kRsa));
  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kRsa));
  store = load_known_hosts(path_);
  ASSERT_TRUE(store);
  // Example.com on 22, Example.com on 2222 and example.com on 22 are three separate pins.
  EXPECT_EQ(store->entries.size(), 3u);
  EXPECT_EQ(check_host_key(*store, "Example.com", 22, kEd25519), HostKeyCheck{HostKeyCheck::Trusted{}});
}

// The store itself does not add a second entry for the same host and port, but a file edited by
// hand may hold one.
TEST_F(KnownHostsStore, HandMadeDuplicatesUseTheFirstAndForgetRemovesAll) {
  // The host h is pinned twice, first with Ed25519 and then with RSA, with another host in
  // between.
  write_file(path_, R"({"entries": [)" + entry_json("h", "22", kEd25519) + ", " +
                        entry_json("other", "22", kRsa) + ", " + entry_json("h", "22", kRsa) + "]}");
  auto store = load_known_hosts(path_);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(check_host_key(*store, "h", 22, kEd25519), HostKeyCheck{HostKeyCheck::Trusted{}});
  EXPECT_EQ(check_host_key(*store, "h", 22, kRsa), (HostKeyCheck{HostKeyCheck::Changed{kEd25519, kRsa}}));
  // Refused although the RSA key is in the file: the second entry for h is never consulted.
  EXPECT_FALSE(trust_host_key(path_, "h", 22, kRsa)) << "the first pin decides";

  // Both entries for h must go. If only the first were removed, the hidden RSA pin would take
  // effect. The other host stays.
  auto forgotten = forget_host_key(path_, "h", 22);
  ASSERT_TRUE(forgotten) << forgotten.error();
  EXPECT_TRUE(*forgotten);
  store = load_known_hosts(path_);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->entries, (std::vector<KnownHostEntry>{{"other", 22, kRsa}}));
}

// Runs every bad file through load, trust and forget. The errors name the place in the document,
// such as entries[0].port, so that a user can repair the file by hand.
TEST_F(KnownHostsStore, MalformedFilesFailWithTheReadersTextAndStayUntouched) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_fragment;
  };
  // Only a part of each message is compared, since the rest may hold the path or the parser's own
  // wording. The list covers broken syntax, missing members, wrong types and ports outside 0 to
  // 65535.
  const Case cases[] = {
      {"empty file", "", "parse error"},
      {"no entries member", "{}", "missing member \"entries\""},
      {"port above 65535", R"({"entries": [)" + entry_json("h", "70000", kEd25519) + "]}",
       "entries[0].port: expected an integer from 0 to 65535, found 70000"},
      {"negative port", R"({"entries": [)" + entry_json("h", "-1", kEd25519) + "]}", "entries[0].port"},
      {"fractional port", R"({"entries": [)" + entry_json("h", "22.5", kEd25519) + "]}", "entries[0].port"},
      // The error names the type: describing the value itself once overflowed the stack.
      {"port nested 100,000 deep",
       R"({"entries": [)" + entry_json("h", std::string(100'000, '[') + std::string(100'000, ']'), kEd25519) +
           "]}",
       "entries[0].port: expected an integer from 0 to 65535, found array"},
      {"port an object", R"({"entries": [)" + entry_json("h", R"({"a": 1})", kEd25519) + "]}",
       "entries[0].port: expected an integer from 0 to 65535, found object"},
      {"trailing garbage", "{\"entries\": []} x", "parse error"},
      {"second object", "{\"entries\": []}{}", "parse error"},
      {"entries not an array", R"({"entries": {}})", "entries: expected an array"},
      {"missing host", R"({"entries": [{"port": 22, "identity": {"algorithm": "a", "fingerprint": "f"}}]})",
       "entries[0]: missing member \"host\""},
      {"missing fingerprint", R"({"entries": [{"host": "h", "port": 22, "identity": {"algorithm": "a"}}]})",
       "entries[0].identity: missing member \"fingerprint\""},
      {"host not a string", R"({"entries": [{"host": 7, "port": 22, "identity": {}}]})",
       "entries[0].host: expected a string"},
      {"top level array", "[]", "expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path_, c.bytes);
    auto loaded = load_known_hosts(path_);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find(c.error_fragment), std::string::npos) << loaded.error();

    // Trusting has to load the old entries first; starting over with an empty list here would
    // throw away the pins in the damaged file.
    auto trusted = trust_host_key(path_, "h", 22, kEd25519);
    ASSERT_FALSE(trusted);
    EXPECT_EQ(trusted.error(), loaded.error()) << "the load error passes through unchanged";
    auto forgotten = forget_host_key(path_, "h", 22);
    ASSERT_FALSE(forgotten);
    EXPECT_EQ(forgotten.error(), loaded.error());
    EXPECT_EQ(read_file(path_), c.bytes) << "a bad file is never overwritten";
  }
}

TEST_F(KnownHostsStore, FilesOverOneMebibyteAreRefusedBeforeReading) {
  const std::string store = R"({"entries": [)" + entry_json("h", "22", kEd25519) + "]}";
  // 1 << 20 is 1,048,576 bytes.
  const std::size_t limit = 1u << 20;
  // Spaces after the JSON are allowed, so the file can be filled to exactly the limit and still be
  // valid.
  write_file(path_, store + std::string(limit - store.size(), ' '));
  auto at_limit = load_known_hosts(path_);
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->entries.size(), 1u);

  // One byte more. The content is still valid JSON, so only the size can cause the refusal.
  write_file(path_, store + std::string(limit - store.size() + 1, ' '));
  const auto bytes = read_file(path_);
  auto over = load_known_hosts(path_);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "SSH host-key store is larger than its 1 MiB limit");
  auto trusted = trust_host_key(path_, "other", 22, kRsa);
  ASSERT_FALSE(trusted);
  EXPECT_EQ(trusted.error(), over.error());
  EXPECT_EQ(read_file(path_), bytes) << "an oversized store is never overwritten";
}

// Ports 0 and 65535 are the two ends of the accepted range. The two entries share a host but not a
// port, so both are kept.
TEST_F(KnownHostsStore, TrailingWhiteSpaceAndPortLimitsAreFine) {
  write_file(path_, R"({"entries": [)" + entry_json("h", "65535", kEd25519) + ", " +
                        entry_json("h", "0", kRsa) + "]}\n \t\n");
  auto store = load_known_hosts(path_);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->entries, (std::vector<KnownHostEntry>{{"h", 65535, kEd25519}, {"h", 0, kRsa}}));
}

// Extra members at the top level, in an entry and in an identity don't prevent loading, but they
// are not kept in memory.
TEST_F(KnownHostsStore, UnknownMembersLoadAndAreDroppedAtTheNextSave) {
  write_file(path_,
             R"({"version": 3, "entries": [{"comment": "lab", "host": "example.com", "port": 22,
                 "identity": {"algorithm": "ssh-ed25519", "bits": 256,
                              "fingerprint": "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s"}}]})");
  auto store = load_known_hosts(path_);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->entries, (std::vector<KnownHostEntry>{{"example.com", 22, kEd25519}}));

  // Adding a key rewrites the whole file from the loaded entries, so version, comment and bits are
  // gone and the layout is the standard one.
  ASSERT_TRUE(trust_host_key(path_, "10.0.0.7", 2222, kRsa));
  EXPECT_EQ(read_file(path_), kTwoEntryLayout);
}

// Each target would be accepted if it were named directly, so the link is the only reason for the
// refusals.
TEST_F(KnownHostsStore, SymbolicLinksAreRefusedEvenToPrivateTargets) {
  // A link as the file, pointing at a private, valid store.
  const auto target = dir_ / "elsewhere.json";
  write_file(target, kOneEntryLayout);
  std::filesystem::create_symlink(target, path_);
  // All four operations run before the first comparison, so the checks after the loop cover the
  // effects of every one of them.
  for (auto error :
       {load_known_hosts(path_).error(), save_known_hosts(path_, KnownHosts{}).error(),
        trust_host_key(path_, "h", 22, kEd25519).error(), forget_host_key(path_, "h", 22).error()}) {
    EXPECT_EQ(error, "SSH host-key store must be a regular file");
  }
  EXPECT_EQ(read_file(target), kOneEntryLayout);
  // Saving by renaming a new file over the path would have replaced the link, so this shows that
  // the refusal came first.
  EXPECT_TRUE(std::filesystem::is_symlink(path_));

  // A link as the directory, pointing at a private directory holding a valid store.
  const auto real = dir_ / "real";
  make_directory(real, 0700);
  write_file(real / "known-hosts.json", kOneEntryLayout);
  std::filesystem::create_directory_symlink(real, dir_ / "link");
  const auto through_link = dir_ / "link" / "known-hosts.json";
  EXPECT_EQ(load_known_hosts(through_link).error(), "SSH host-key store parent must be a real directory");
  EXPECT_EQ(trust_host_key(through_link, "h", 22, kEd25519).error(),
            "SSH host-key store parent must be a real directory");
  // The store behind the linked directory must not have gained the new entry.
  EXPECT_EQ(read_file(real / "known-hosts.json"), kOneEntryLayout);
}

// Contents and names are valid here; the modes alone decide. The store reports the problem and
// leaves the mode to the user.
TEST_F(KnownHostsStore, PermissiveModesAreRefusedAndNeverChanged) {
  write_file(path_, kOneEntryLayout, 0644);
  const char* file_text = "SSH host-key store must not be accessible to group or other users";
  EXPECT_EQ(load_known_hosts(path_).error(), file_text);
  EXPECT_EQ(save_known_hosts(path_, KnownHosts{}).error(), file_text);
  EXPECT_EQ(trust_host_key(path_, "other", 22, kEd25519).error(), file_text);
  EXPECT_EQ(mode_of(path_), 0644u) << "the store never tightens a mode";
  EXPECT_EQ(read_file(path_), kOneEntryLayout);

  const auto shared = dir_ / "shared";
  // There is no store file in this directory, which would otherwise count as an empty store. The
  // parent is therefore checked even when the file is missing.
  make_directory(shared, 0750);
  EXPECT_EQ(load_known_hosts(shared / "known-hosts.json").error(),
            "SSH host-key store parent must not be accessible to group or other users");
  EXPECT_EQ(save_known_hosts(shared / "known-hosts.json", KnownHosts{}).error(),
            "SSH host-key store parent must not be accessible to group or other users");
  EXPECT_EQ(mode_of(shared), 0750u);
  // The refused save left neither a store nor a temporary file.
  EXPECT_TRUE(names_in(shared).empty());
}

TEST_F(KnownHostsStore, OtherKindsOfFileAreRefusedWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, and there is none, so a load that did
  // that would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(load_known_hosts(path_).error(), "SSH host-key store must be a regular file");
  std::filesystem::remove(path_);

  make_directory(path_, 0700);
  EXPECT_EQ(load_known_hosts(path_).error(), "SSH host-key store must be a regular file");
  // Appending an empty name leaves a path that ends in a separator and names the directory itself.
  EXPECT_EQ(load_known_hosts(dir_.path() / "").error(), "SSH host-key store must be a regular file");
}

// JSON text must be valid UTF-8, so a host name that isn't can't be stored. The failure has to
// come before the existing file is replaced.
TEST_F(KnownHostsStore, UnwritableTextFailsBeforeAnythingIsWritten) {
  ASSERT_TRUE(trust_host_key(path_, "example.com", 22, kEd25519));
  // 0xC3 starts a two-byte character, but the string ends there. The length of 4 counts that byte.
  const std::string not_utf8("caf\xC3", 4);
  auto saved = trust_host_key(path_, not_utf8, 22, kRsa);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("UTF-8"), std::string::npos) << saved.error();
  // The earlier pin is intact, and the check below shows that no temporary file stayed behind.
  EXPECT_EQ(read_file(path_), kOneEntryLayout);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"known-hosts.json"});
}

}  // namespace
}  // namespace remote::ssh
