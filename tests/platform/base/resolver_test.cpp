/*
 * Runs NameResolver, alone and through connect_tcp, against fake name servers that stay silent or
 * answer from a table. Each lookup takes a ConnectionWatch, which carries time limits and refers
 * to a flag; setting that flag from another thread ends the wait. The servers also report the
 * queries they received, so tests can prove which names were asked, in which order, or that none
 * were. Literals, loopback names, hosts-file entries and .local names are settled without a name
 * server; other valid names go through the search domains and the servers.
 */
#include "platform/base/resolver.hpp"

#include <dirent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/tcp_connect.hpp"
#include "tests/platform/base/fake_name_servers.hpp"
#include "tests/support/loopback/loopback_peers.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_base {
namespace {

using namespace std::chrono_literals;
using testing::AnsweringNameServer;
using testing::NameRecord;
using testing::SilentNameServer;

// Linux lists one entry per live thread of the process in this directory.
std::size_t threads_in_process() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// Keeps the order, so comparisons with the result also check which address comes first.
std::vector<std::string> texts(const std::vector<IpAddress>& addresses) {
  std::vector<std::string> result;
  for (const auto& address : addresses) {
    result.push_back(to_string(address));
  }
  return result;
}

// The C library would wait 5 s × 2 attempts for each of the three names tried here: 30 s.
ResolverConfig slow_silent_config(const SilentNameServer& server) {
  auto config = testing::config_for(server.address(), {"corp.example", "lab.example"});
  // Far longer than the limits and drops used by the tests, so a lookup that ends early was ended
  // by its watch. The three names are vnc-host under each search domain and vnc-host alone.
  config.per_try = 5s;
  config.attempts = 2;
  return config;
}

TEST(NameResolver, ASilentServerEndsWithTheSetupLimit) {
  SilentNameServer server;
  const NameResolver resolver(slow_silent_config(server));
  test_support::SilentListener listener;
  std::atomic<bool> gone{false};
  // The first limit bounds time without progress, the second the whole setup. With 10 s for the
  // first, only the 300 ms limit can end this lookup.
  ConnectionWatch watch({10s, 300ms}, gone);

  auto connected = connect_tcp("vnc-host", listener.port(), watch, resolver);

  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().kind, TcpConnectError::Kind::stopped);
  EXPECT_EQ(connected.error().stopped, WaitEnd::too_long);
  EXPECT_EQ(watch.timeout_text(connected.error().stopped), "connection timed out: setup took longer than 300 ms");
  EXPECT_GE(server.drain(), 1u) << "the lookup never reached the name server";
}

TEST(NameResolver, DroppedHandlesEndTheirLookupsAndLeaveNoThreads) {
  SilentNameServer server;
  const NameResolver resolver(slow_silent_config(server));
  // ThreadSanitizer starts its own background thread at the first thread created: let that
  // happen before counting, so only threads the lookups leave behind are compared.
  std::thread([] {}).join();
  const std::size_t threads_before = threads_in_process();
  // A lookup that left one thread behind would raise the final count by thirty.
  for (int cycle = 0; cycle < 30; ++cycle) {
    std::atomic<bool> gone{false};
    std::optional<TcpConnectError> failure;
    // The thread works on this cycle's locals by reference, so it must be joined before they go
    // out of scope. The join also makes it correct to read failure afterwards without a lock.
    std::thread session([&] {
      ConnectionWatch watch({}, gone);
      auto connected = connect_tcp("vnc-host", 5900, watch, resolver);
      if (!connected) {
        failure = connected.error();
      }
    });
    // Waiting for the query ensures that the flag is set while the lookup is under way, not before
    // it began. The result is only asserted after the join: a failing ASSERT returns from the
    // test, and destroying a thread that is still joinable terminates the process.
    const bool asked = server.wait_for_query();
    gone = true;
    session.join();
    // Clears out this cycle's queries, so that the next wait_for_query does not take an old one
    // for its own.
    server.drain();
    ASSERT_TRUE(asked) << "cycle " << cycle << " sent no query";
    ASSERT_TRUE(failure) << "cycle " << cycle;
    EXPECT_EQ(failure->kind, TcpConnectError::Kind::stopped);
    EXPECT_EQ(failure->stopped, WaitEnd::owner_gone);
  }
  EXPECT_EQ(threads_in_process(), threads_before);
}

// With the handle already dropped, any wait for a name server would end the lookup at once:
// these resolve only because they never wait.
TEST(NameResolver, LiteralsLoopbackNamesAndTheHostsFileAskNoServer) {
  SilentNameServer server;
  test_support::TempDir dir;
  auto config = testing::config_for(server.address());
  config.hosts_file = (dir.path() / "hosts").string();
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before a resolver can read it.
  std::ofstream(config.hosts_file) << "# comment\n192.0.2.7 build-box # ours\n2001:db8::7 build-box\n"
                                      "203.0.113.1\tsecond Third\n";
  const NameResolver resolver(config);
  std::atomic<bool> gone{true};
  ConnectionWatch watch({}, gone);

  // Loopback names match in any case, with a final dot and as a parent domain, and give IPv4
  // before IPv6. "third" matches the second name on its hosts line despite the capital letter.
  const struct {
    std::string host;
    std::vector<std::string> addresses;
  } cases[] = {
      {"127.0.0.1", {"127.0.0.1"}},
      {"::1", {"::1"}},
      {"2001:db8::1", {"2001:db8::1"}},
      {"localhost", {"127.0.0.1", "::1"}},
      {"LocalHost.", {"127.0.0.1", "::1"}},
      {"printer.localhost", {"127.0.0.1", "::1"}},
      {"build-box", {"192.0.2.7", "2001:db8::7"}},
      {"third", {"203.0.113.1"}},
  };
  for (const auto& c : cases) {
    auto resolved = resolver.resolve(c.host, watch);
    ASSERT_TRUE(resolved) << c.host << ": " << resolved.error().text;
    EXPECT_EQ(texts(*resolved), c.addresses) << c.host;
  }
  EXPECT_EQ(server.drain(), 0u);

  // An empty name, an empty label, a lone dot and a 64-character label count as names without an
  // address, not as resolver failures.
  for (const std::string& invalid : std::vector<std::string>{"", "a..b", ".", std::string(64, 'x') + ".example"}) {
    auto refused = resolver.resolve(invalid, watch);
    ASSERT_FALSE(refused) << invalid;
    EXPECT_EQ(refused.error().kind, ResolveError::Kind::no_address) << invalid;
  }
}

// Multicast DNS names go to the system's modules (nss-mdns), never to a unicast name server;
// every other name stays away from them.
TEST(NameResolver, LocalNetworkNamesGoToTheMulticastLookupOnly) {
  SilentNameServer server;
  auto config = testing::config_for(server.address());
  std::vector<std::string> asked;
  // The callback writes to asked by reference, so asked is declared before the resolver and
  // outlives it.
  config.multicast_lookup = [&](const std::string& name) {
    asked.push_back(name);
    // An empty list means the lookup found nothing, which the resolver must report as no_address.
    return name == "printer.local" ? std::vector{*parse_ip_literal("192.0.2.9")} : std::vector<IpAddress>{};
  };
  const NameResolver resolver(config);
  std::atomic<bool> gone{false};
  ConnectionWatch watch({10s, 300ms}, gone);

  // The lookup receives "printer.local": lower case and without the final dot, as the list of
  // asked names confirms below.
  auto found = resolver.resolve("Printer.Local.", watch);
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(texts(*found), std::vector<std::string>{"192.0.2.9"});
  auto missing = resolver.resolve("gone.local", watch);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ResolveError::Kind::no_address);
  EXPECT_EQ(asked, (std::vector<std::string>{"printer.local", "gone.local"}));
  EXPECT_EQ(server.drain(), 0u) << "a .local name reached the unicast name server";

  (void)resolver.resolve("localnet", watch);  // ends in "local" but is no .local name
  // The result above is ignored because the silent server cannot answer; what matters is that the
  // callback was not called a third time.
  EXPECT_EQ(asked.size(), 2u);
}

TEST(NameResolver, FollowsTheServersAnswers) {
  // Each entry holds the response code, the IPv4 addresses, the IPv6 addresses and an alias
  // target. Code 2 is the DNS server failure.
  AnsweringNameServer server({
      {"vnc.corp.example", {0, {"192.0.2.10"}, {"2001:db8::10"}, {}}},
      {"two.example", {0, {"192.0.2.1", "192.0.2.2"}, {}, {}}},
      {"www.example", {0, {}, {}, "web.example"}},
      {"web.example", {0, {"192.0.2.80"}, {}, {}}},
      {"v6only.example", {0, {}, {"2001:db8::6"}, {}}},
      {"broken.example", {2, {}, {}, {}}},
  });
  const NameResolver resolver(testing::config_for(server.address(), {"corp.example"}));
  std::atomic<bool> gone{false};

  const struct {
    std::string host;
    std::vector<std::string> addresses;
  } found[] = {
      {"vnc", {"192.0.2.10", "2001:db8::10"}},  // through the search domain
      {"VNC.Corp.Example.", {"192.0.2.10", "2001:db8::10"}},
      {"two.example", {"192.0.2.1", "192.0.2.2"}},
      {"www.example", {"192.0.2.80"}},
      {"v6only.example", {"2001:db8::6"}},
  };
  for (const auto& c : found) {
    ConnectionWatch watch({}, gone);
    auto resolved = resolver.resolve(c.host, watch);
    ASSERT_TRUE(resolved) << c.host << ": " << resolved.error().text;
    EXPECT_EQ(texts(*resolved), c.addresses) << c.host;
  }

  ConnectionWatch watch({}, gone);
  auto unknown = resolver.resolve("nowhere", watch);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ResolveError::Kind::no_address);
  // A server failure does not say whether the name exists, so it is kept apart from no_address.
  auto failing = resolver.resolve("broken.example", watch);
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().kind, ResolveError::Kind::resolver);
  EXPECT_NE(failing.error().text.find("could not answer for broken.example"), std::string::npos)
      << failing.error().text;
}

TEST(NameResolver, NamesWithFewDotsTryTheSearchDomainsFirst) {
  // With no entries every name fails, which makes the resolver go through its whole list of
  // candidates.
  AnsweringNameServer server({});
  auto config = testing::config_for(server.address(), {"a.example", "b.example"});
  // One dot in host.lan is below the threshold, so the search domains come first. x.y.z has two
  // and is tried as it stands first. The final dot of "abs." rules out the search domains
  // altogether.
  config.dots_before_search = 2;
  const NameResolver resolver(config);
  std::atomic<bool> gone{false};
  ConnectionWatch watch({}, gone);

  EXPECT_FALSE(resolver.resolve("host.lan", watch));
  EXPECT_FALSE(resolver.resolve("x.y.z", watch));
  EXPECT_FALSE(resolver.resolve("abs.", watch));
  // Each name appears twice, once for the IPv4 query and once for the IPv6 query: seven names make
  // fourteen entries.
  const std::vector<std::string> expected = {
      "host.lan.a.example", "host.lan.a.example", "host.lan.b.example", "host.lan.b.example",
      "host.lan",           "host.lan",           "x.y.z",              "x.y.z",
      "x.y.z.a.example",    "x.y.z.a.example",    "x.y.z.b.example",    "x.y.z.b.example",
      "abs",                "abs"};
  EXPECT_EQ(server.asked(), expected);
}

TEST(NameResolver, IgnoresDatagramsThatAnswerAnotherQuery) {
  // The server sends unrelated datagrams ahead of the real answer, so the resolver has to discard
  // them and keep waiting instead of failing on the first one.
  AnsweringNameServer server({{"vnc.example", {0, {"192.0.2.10"}, {}, {}}}}, /*noise_first=*/true);
  const NameResolver resolver(testing::config_for(server.address()));
  std::atomic<bool> gone{false};
  ConnectionWatch watch({}, gone);
  auto resolved = resolver.resolve("vnc.example", watch);
  ASSERT_TRUE(resolved) << resolved.error().text;
  EXPECT_EQ(texts(*resolved), std::vector<std::string>{"192.0.2.10"});
}

TEST(NameResolver, AClosedServerPortFailsAtOnceWithTheReason) {
  // Taking the port of a server that is then destroyed gives a number on which nothing listens.
  std::uint16_t closed_port = 0;
  {
    SilentNameServer released;
    closed_port = released.address().port;
  }
  auto config = testing::config_for({*parse_ip_literal("127.0.0.1"), closed_port});
  // Together with the 60 s limits this leaves the socket error as the only early way out. Linux
  // reports a closed UDP port to a connected socket as "Connection refused", and that reason must
  // reach the error text.
  config.per_try = 30s;
  const NameResolver resolver(config);
  std::atomic<bool> gone{false};
  ConnectionWatch watch({60s, 60s}, gone);
  auto resolved = resolver.resolve("vnc.example", watch);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().kind, ResolveError::Kind::resolver);
  EXPECT_NE(resolved.error().text.find("Connection refused"), std::string::npos) << resolved.error().text;
}

TEST(NameResolver, ConnectsToTheAddressAServerGave) {
  test_support::SilentListener listener;
  AnsweringNameServer server({{"vnc.example", {0, {"127.0.0.1"}, {}, {}}}});
  const NameResolver resolver(testing::config_for(server.address()));
  std::atomic<bool> gone{false};
  ConnectionWatch watch({}, gone);
  // The name server supplies only the address; the port is the one the caller passes.
  auto connected = connect_tcp("vnc.example", listener.port(), watch, resolver);
  ASSERT_TRUE(connected) << connected.error().text;

  ConnectionWatch unknown_watch({}, gone);
  auto unknown = connect_tcp("nowhere.example", listener.port(), unknown_watch, resolver);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, TcpConnectError::Kind::no_address);
  EXPECT_EQ(unknown.error().text, "no such host");
}

}  // namespace
}  // namespace varn_base
