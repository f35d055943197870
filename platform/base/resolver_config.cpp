/*
 * Builds a ResolverConfig from resolv.conf text and answers multicast names through getaddrinfo.
 * The parser starts from the struct's defaults, cuts the text into lines and words, and lets
 * recognised lines change their part of the result, so an option left out or malformed keeps the
 * value it had. A file that cannot be read takes the same path as empty text. The multicast lookup
 * shares no state with the parser.
 */
#include "platform/base/resolver_config.hpp"

#include <netdb.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <optional>

namespace varn_base {
namespace {

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

std::vector<IpAddress> system_multicast_lookup(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &raw) != 0) {
    return {};
  }
  // Owns the list from here on, so the exits below free it. A failed call has already returned, as
  // it leaves no list to free.
  const std::unique_ptr<addrinfo, AddressListFree> list(raw);
  std::vector<IpAddress> found;
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    IpAddress address;
    address.family = entry->ai_family;
    if (entry->ai_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
    } else if (entry->ai_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      std::memcpy(address.bytes.data(), &v6->sin6_addr, 16);
      address.scope_id = v6->sin6_scope_id;
    } else {
      continue;
    }
    // The same address can be listed more than once. Equality includes scope_id, so one link-local
    // address on two interfaces counts as two.
    if (std::ranges::find(found, address) == found.end()) {
      found.push_back(address);
    }
  }
  return found;
}

namespace {

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) {
      break;
    }
    const auto end = std::min(line.find_first_of(" \t\r", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::optional<unsigned> option_value(std::string_view option, std::string_view name) {
  if (!option.starts_with(name)) {
    return std::nullopt;
  }
  option.remove_prefix(name.size());
  unsigned value = 0;
  const auto [end, error] = std::from_chars(option.data(), option.data() + option.size(), value);
  // Digits must fill the whole rest: "ndots:2x" stops early and "ndots:" has none, so both are
  // ignored rather than read as 2 or 0. A value too large for unsigned is refused too.
  if (error != std::errc{} || end != option.data() + option.size()) {
    return std::nullopt;
  }
  return value;
}

void apply_option(ResolverConfig& config, std::string_view option) {
  if (auto dots = option_value(option, "ndots:")) {
    config.dots_before_search = std::min(*dots, kMaxDotsBeforeSearch);
  } else if (auto seconds = option_value(option, "timeout:")) {
    // A zero would leave no time to answer, so timeout:0 becomes 1 second, and timeout:90 becomes
    // 30.
    config.per_try = std::chrono::seconds(std::clamp(*seconds, 1u, kMaxPerTrySeconds));
  } else if (auto attempts = option_value(option, "attempts:")) {
    config.attempts = std::clamp(*attempts, 1u, kMaxAttempts);
  }
}

}  // namespace

ResolverConfig parse_resolver_config(std::string_view resolv_conf) {
  ResolverConfig config;
  while (!resolv_conf.empty()) {
    // Without a newline find gives npos, the largest size, so min takes the rest of the text; the
    // min in remove_prefix then keeps the removal from passing the end.
    const auto end = std::min(resolv_conf.find('\n'), resolv_conf.size());
    auto line = resolv_conf.substr(0, end);
    resolv_conf.remove_prefix(std::min(end + 1, resolv_conf.size()));
    line = line.substr(0, line.find_first_of("#;"));
    const auto words = words_of(line);
    if (words.size() < 2) {
      continue;
    }
    if (words[0] == "nameserver") {
      auto address = parse_ip_literal(words[1]);
      if (address && config.name_servers.size() < kMaxNameServers) {
        config.name_servers.push_back({*address, 53});
      }
    } else if (words[0] == "search" || words[0] == "domain") {
      // The last of the two lines wins, as in the C library.
      config.search_domains.clear();
      // At least two words are present here, so words.size() - 1 cannot wrap. "search a b" has 3
      // words and a count of 2, which reads indexes 1 and 2.
      const auto count = words[0] == "domain" ? 1 : std::min(words.size() - 1, kMaxSearchDomains);
      for (std::size_t i = 1; i <= count; ++i) {
        auto domain = words[i];
        if (domain.ends_with('.')) {
          domain.remove_suffix(1);
        }
        if (!domain.empty()) {
          config.search_domains.emplace_back(domain);
        }
      }
    } else if (words[0] == "options") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        apply_option(config, words[i]);
      }
    }
  }
  if (config.name_servers.empty()) {
    config.name_servers.push_back({*parse_ip_literal("127.0.0.1"), 53});
  }
  return config;
}

ResolverConfig system_resolver_config() {
  std::ifstream file("/etc/resolv.conf");
  const std::string text(std::istreambuf_iterator<char>(file), {});
  return parse_resolver_config(text);
}

}  // namespace varn_base
