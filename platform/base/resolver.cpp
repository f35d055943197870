/*
 * Resolves a host in stages, where an earlier stage can settle the answer: literal, localhost,
 * hosts file, local network, then DNS. For DNS, resolve() walks the candidate names, look_up()
 * goes round the servers for one name, ask() does one UDP exchange, and judge() decides whether
 * the result is final or the next server gets a turn. The ConnectionWatch is handed down to ask(),
 * and a stop there ends the whole lookup with its reason.
 */
#include "platform/base/resolver.hpp"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/base/resolver_dns_message.hpp"
#include "platform/base/resolver_hosts.hpp"
#include "platform/base/unique_fd.hpp"

namespace varn_base {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Without EDNS a server sends at most 512 bytes over UDP; a larger datagram is not an answer.
constexpr std::size_t kDatagramBuffer = 4096;

// ASCII only and independent of the locale; other bytes pass unchanged.
std::string lowered(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return result;
}

std::string system_text(int error_number) { return std::system_category().message(error_number); }

// The stable partition keeps the order within each family as it was received.
std::vector<IpAddress> ipv4_first(std::vector<IpAddress> addresses) {
  std::ranges::stable_partition(addresses, [](const IpAddress& address) { return address.family == AF_INET; });
  return addresses;
}

std::string describe(const NameServer& server) {
  const std::string address = to_string(server.address);
  // Brackets keep the port apart from an IPv6 address's own colons, as in "[::1]:5353". Port 53 is
  // left out, and the brackets with it.
  const std::string host = server.address.family == AF_INET6 ? "[" + address + "]" : address;
  return server.port == 53 ? address : host + ":" + std::to_string(server.port);
}

std::uint16_t query_id() {
  std::uint16_t id = 0;
  // GRND_NONBLOCK fails rather than waits when no random bytes are ready yet; the low 16 bits of
  // the clock then stand in.
  if (::getrandom(&id, sizeof id, GRND_NONBLOCK) != sizeof id) {
    id = static_cast<std::uint16_t>(Clock::now().time_since_epoch().count());
  }
  return id;
}

// What one server said about one name: both record types are asked at once.
struct ServerReply {
  enum class Kind { answered, no_reply, failed, stopped };
  Kind kind = Kind::no_reply;
  std::optional<dns::Answer> ipv4;
  std::optional<dns::Answer> ipv6;
  std::string failure;
  WaitEnd stopped = WaitEnd::system;
};

ServerReply failed(std::string text) { return {ServerReply::Kind::failed, {}, {}, std::move(text), {}}; }

// Asks `server` for the A and AAAA records of `name` and waits up to `per_try` for the answers,
// or less when the watch says so. The socket is connected, so only that server's datagrams
// arrive; one that does not answer the question asked is ignored like noise.
ServerReply ask(const NameServer& server, const std::string& name, milliseconds per_try, ConnectionWatch& watch) {
  UniqueFd fd(::socket(server.address.family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    return failed("cannot open a socket for name lookups: " + system_text(errno));
  }
  const auto address = socket_address(server.address, server.port);
  if (::connect(fd.get(), address.get(), address.length) != 0) {
    return failed("cannot reach the name server " + describe(server) + ": " + system_text(errno));
  }
  const std::uint16_t ipv4_id = query_id();
  // The ids differ, so each answer can be matched to its question. The cast lets 65535 wrap to 0.
  const auto ipv6_id = static_cast<std::uint16_t>(ipv4_id + 1);
  for (const auto& query : {dns::encode_query(ipv4_id, name, dns::RecordType::a),
                            dns::encode_query(ipv6_id, name, dns::RecordType::aaaa)}) {
    if (::send(fd.get(), query.data(), query.size(), MSG_NOSIGNAL) < 0) {
      return failed("cannot send to the name server " + describe(server) + ": " + system_text(errno));
    }
  }
  ServerReply reply;
  // One deadline covers both answers, and unrelated datagrams do not extend it.
  const auto deadline = Clock::now() + per_try;
  std::array<std::uint8_t, kDatagramBuffer> datagram;
  while (!reply.ipv4 || !reply.ipv6) {
    // The loop uses check() and next_wait() but not wait(), so DNS traffic does not count as
    // progress and the watch's limits run on across servers and names.
    if (auto allowed = watch.check(); !allowed) {
      return {ServerReply::Kind::stopped, {}, {}, {}, allowed.error()};
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      break;
    }
    // The shorter wait wins: with 30 ms left of this try and 100 ms allowed by the watch, poll
    // gets 30.
    const auto wait = std::min(watch.next_wait(), std::chrono::ceil<milliseconds>(deadline - now));
    pollfd watched{fd.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) {
      return failed("waiting for the name server failed: " + system_text(errno));
    }
    if (ready <= 0) {
      continue;
    }
    const auto received = ::recv(fd.get(), datagram.data(), datagram.size(), 0);
    if (received < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        continue;
      }
      // A connected UDP socket reports here that nothing listens on the server's port, so the next
      // server is tried without using up the wait.
      return failed("the name server " + describe(server) + " cannot be asked: " + system_text(errno));
    }
    const std::span bytes(datagram.data(), static_cast<std::size_t>(received));
    // A second copy of an answer already held changes nothing, as each slot is filled once.
    if (auto answer = dns::decode_answer(bytes, ipv4_id, name, dns::RecordType::a); answer && !reply.ipv4) {
      reply.ipv4 = std::move(*answer);
    } else if (auto other = dns::decode_answer(bytes, ipv6_id, name, dns::RecordType::aaaa); other && !reply.ipv6) {
      reply.ipv6 = std::move(*other);
    }
  }
  // One answer of the two is enough; the missing one is left empty for judge().
  reply.kind = reply.ipv4 || reply.ipv6 ? ServerReply::Kind::answered : ServerReply::Kind::no_reply;
  return reply;
}

// What the DNS knows about one name.
struct NameLookup {
  enum class Kind { found, no_such_name, no_data, failed, stopped };
  Kind kind = Kind::failed;
  std::vector<IpAddress> addresses;
  std::string failure;
  WaitEnd stopped = WaitEnd::system;
};

// Nothing when the server could not say: another one may.
std::optional<NameLookup> judge(const ServerReply& reply) {
  NameLookup lookup{NameLookup::Kind::no_data, {}, {}, {}};
  bool no_such_name = false;
  for (const auto& answer : {reply.ipv4, reply.ipv6}) {
    if (!answer) {
      continue;
    }
    lookup.addresses.insert(lookup.addresses.end(), answer->addresses.begin(), answer->addresses.end());
    no_such_name = no_such_name || answer->code == dns::ResponseCode::no_such_name;
  }
  // An address from either record type settles the name, even if the other answer was an error or
  // truncated.
  if (!lookup.addresses.empty()) {
    lookup.kind = NameLookup::Kind::found;
    return lookup;
  }
  // Comes before the error check below, so "no such name" in one answer is final even when the
  // other reports a failure.
  if (no_such_name) {
    lookup.kind = NameLookup::Kind::no_such_name;
    return lookup;
  }
  for (const auto& answer : {reply.ipv4, reply.ipv6}) {
    // A failure or refusal, or an answer too large for UDP that held no address we could read.
    if (answer && (answer->code != dns::ResponseCode::no_error || answer->truncated)) {
      return std::nullopt;
    }
  }
  return lookup;
}

NameLookup look_up(const ResolverConfig& config, const std::string& name, ConnectionWatch& watch) {
  std::string failure;
  // Each round asks all servers before any is asked again: two servers and two attempts give
  // first, second, first, second. Zero attempts still make one round.
  for (unsigned attempt = 0; attempt < std::max(config.attempts, 1u); ++attempt) {
    for (const auto& server : config.name_servers) {
      auto reply = ask(server, name, config.per_try, watch);
      switch (reply.kind) {
        case ServerReply::Kind::stopped:
          return {NameLookup::Kind::stopped, {}, {}, reply.stopped};
        case ServerReply::Kind::no_reply:
          failure = "no answer from the name server " + describe(server);
          // `continue` moves on to the next server, while the `break` for an answered reply only
          // leaves the switch and reaches judge().
          continue;
        case ServerReply::Kind::failed:
          failure = std::move(reply.failure);
          continue;
        case ServerReply::Kind::answered:
          break;
      }
      if (auto judged = judge(reply)) {
        return std::move(*judged);
      }
      failure = "the name server " + describe(server) + " could not answer for " + name;
    }
  }
  // Still empty only when the server list is, since each server passed over leaves a text.
  if (failure.empty()) {
    failure = "no name server to ask";
  }
  return {NameLookup::Kind::failed, {}, std::move(failure), {}};
}

// The names to ask the DNS for, in resolv.conf's order: as given first when it has enough dots
// (or ends in one), else after the search domains.
std::vector<std::string> names_to_ask(const std::string& name, bool absolute, const ResolverConfig& config) {
  if (absolute) {
    return {name};
  }
  std::vector<std::string> names;
  // With a threshold of 1 and the search domain "example.org", "db" is asked as "db.example.org"
  // and then "db", but "db.lan" is asked as given first.
  const bool as_given_first = static_cast<unsigned>(std::ranges::count(name, '.')) >= config.dots_before_search;
  if (as_given_first) {
    names.push_back(name);
  }
  for (const auto& domain : config.search_domains) {
    // A joined name that is not valid, for instance too long, is left out and the others are still
    // asked.
    if (auto joined = name + "." + lowered(domain); dns::is_valid_name(joined)) {
      names.push_back(std::move(joined));
    }
  }
  if (!as_given_first) {
    names.push_back(name);
  }
  return names;
}

std::vector<IpAddress> loopback_addresses() {
  return {*parse_ip_literal("127.0.0.1"), *parse_ip_literal("::1")};
}

}  // namespace

std::expected<std::vector<IpAddress>, ResolveError> NameResolver::resolve(std::string_view host,
                                                                          ConnectionWatch& watch) const {
  using Failure = std::unexpected<ResolveError>;
  if (auto literal = parse_ip_literal(host)) {
    return std::vector{*literal};
  }
  std::string name = lowered(host);
  // A final dot marks a complete name: "example.org." is looked up as "example.org" with no search
  // domain added. The dot goes before the checks below, so they see the plain name.
  const bool absolute = name.ends_with('.');
  if (absolute) {
    name.pop_back();
  }
  if (!dns::is_valid_name(name)) {
    return Failure(ResolveError{ResolveError::Kind::no_address, "not a valid host name", {}});
  }
  // Loopback names never leave the machine.
  if (name == "localhost" || name.ends_with(".localhost")) {
    return loopback_addresses();
  }
  std::ifstream hosts(config_.hosts_file);
  // A hosts file that cannot be opened reads as empty text, and a match here keeps the name from
  // reaching the network.
  if (auto listed = find_in_hosts(std::string(std::istreambuf_iterator<char>(hosts), {}), name); !listed.empty()) {
    return ipv4_first(std::move(listed));
  }
  // These names end here: an empty result is an error and does not go on to DNS.
  if (name.ends_with(".local")) {
    auto found = config_.multicast_lookup ? config_.multicast_lookup(name) : system_multicast_lookup(name);
    if (found.empty()) {
      return Failure(ResolveError{ResolveError::Kind::no_address, "no such host on the local network", {}});
    }
    return ipv4_first(std::move(found));
  }
  // Remembers the last server failure while the remaining names are tried; an address found for
  // one of them still wins.
  std::optional<std::string> failure;
  for (const auto& asked : names_to_ask(name, absolute, config_)) {
    auto lookup = look_up(config_, asked, watch);
    switch (lookup.kind) {
      case NameLookup::Kind::found:
        return ipv4_first(std::move(lookup.addresses));
      case NameLookup::Kind::stopped:
        return Failure(ResolveError{ResolveError::Kind::stopped, {}, lookup.stopped});
      case NameLookup::Kind::failed:
        failure = std::move(lookup.failure);
        break;
      case NameLookup::Kind::no_such_name:
      case NameLookup::Kind::no_data:
        break;
    }
  }
  // Reported ahead of "no such host", because a name that no server could answer for may well
  // exist.
  if (failure) {
    return Failure(ResolveError{ResolveError::Kind::resolver, std::move(*failure), {}});
  }
  return Failure(ResolveError{ResolveError::Kind::no_address, "no such host", {}});
}

}  // namespace varn_base
