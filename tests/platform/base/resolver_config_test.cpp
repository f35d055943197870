/*
 * Feeds resolver configuration and hosts-file text straight to their parsers, so the machine's own
 * files play no part. The tests pin which lines count, which later line replaces an earlier one,
 * and where numbers and lists are limited. Malformed lines are skipped without failing the whole
 * parse.
 */
#include "platform/base/resolver_config.hpp"

#include <gtest/gtest.h>

#include "platform/base/resolver_hosts.hpp"

namespace varn_base {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> server_texts(const ResolverConfig& config) {
  std::vector<std::string> texts;
  for (const auto& server : config.name_servers) {
    texts.push_back(to_string(server.address));
  }
  return texts;
}

TEST(ResolverConfig, ReadsWhatTheCLibraryReads) {
  const auto config = parse_resolver_config(
      "# written by NetworkManager\n"
      "nameserver 10.0.0.1\n"
      "nameserver   fe80::1%1  # link-local\n"
      "nameserver not-an-address\n"
      "nameserver 10.0.0.2\n"
      "nameserver 10.0.0.3\n"
      "nameserver 10.0.0.4\n"  // past the third: ignored
      "domain old.example\n"
      "search corp.example lab.example.\n"
      "options ndots:3 timeout:2 attempts:4 rotate edns0\n"
      "sortlist 130.155.160.0/255.255.240.0\n");
  EXPECT_EQ(server_texts(config), (std::vector<std::string>{"10.0.0.1", "fe80::1", "10.0.0.2"}));
  EXPECT_EQ(config.name_servers[1].address.scope_id, 1u);
  EXPECT_EQ(config.name_servers[0].port, 53);
  // The search line replaces the earlier domain line, and "lab.example." loses its final dot.
  EXPECT_EQ(config.search_domains, (std::vector<std::string>{"corp.example", "lab.example"}));
  EXPECT_EQ(config.dots_before_search, 3u);
  EXPECT_EQ(config.per_try, 2s);
  EXPECT_EQ(config.attempts, 4u);
}

TEST(ResolverConfig, DefaultsAndLimits) {
  const auto empty = parse_resolver_config("");
  EXPECT_EQ(server_texts(empty), std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(empty.search_domains.empty());
  EXPECT_EQ(empty.dots_before_search, 1u);
  EXPECT_EQ(empty.per_try, 5s);
  EXPECT_EQ(empty.attempts, 2u);

  const auto clamped = parse_resolver_config(
      "search a b c d e f g h\noptions ndots:99 timeout:0 attempts:100\noptions timeout:x attempts:\n"
      "domain only.example\n");
  EXPECT_EQ(clamped.search_domains, std::vector<std::string>{"only.example"});  // the last line wins
  // Out-of-range numbers are pulled to the nearest limit: ndots 99 and attempts 100 come down,
  // timeout 0 goes up to 1 s. The second options line carries no usable number, and the attempts
  // value survives it.
  EXPECT_EQ(clamped.dots_before_search, kMaxDotsBeforeSearch);
  EXPECT_EQ(clamped.per_try, 1s);
  EXPECT_EQ(clamped.attempts, kMaxAttempts);

  // Needs its own input, because the domain line above replaced the long search list.
  const auto many = parse_resolver_config("search a b c d e f g h\n");
  EXPECT_EQ(many.search_domains.size(), kMaxSearchDomains);
}

TEST(HostsFile, FindsEveryLineNamingTheHost) {
  const std::string hosts =
      "127.0.0.1 localhost\n"
      "# 192.0.2.9 box\n"
      "192.0.2.1 box.example BOX # trailing comment\n"
      "not-an-address box\n"
      "2001:db8::1\tbox\n"
      "   \n"
      "192.0.2.2";
  std::vector<std::string> found;
  for (const auto& address : find_in_hosts(hosts, "box")) {
    found.push_back(to_string(address));
  }
  // BOX matches without regard to case and a tab separates as well as a space, while the
  // commented-out line and the bad address add nothing.
  EXPECT_EQ(found, (std::vector<std::string>{"192.0.2.1", "2001:db8::1"}));
  // The last line has an address but no name, and an address does not count as a name for itself.
  EXPECT_TRUE(find_in_hosts(hosts, "192.0.2.2").empty());
  EXPECT_TRUE(find_in_hosts(hosts, "bo").empty());
}

}  // namespace
}  // namespace varn_base
