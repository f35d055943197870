/*
 * Scans hosts text line by line, keeping nothing between calls. The first word of a line must
 * parse as an address, or the line is dropped; the words after it are names compared with the one
 * asked for, and matches from several lines add up.
 */
#include "platform/base/resolver_hosts.hpp"

#include <algorithm>

namespace varn_base {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

std::vector<IpAddress> find_in_hosts(std::string_view hosts_text, std::string_view name) {
  std::vector<IpAddress> found;
  while (!hosts_text.empty()) {
    const auto end = std::min(hosts_text.find('\n'), hosts_text.size());
    auto line = hosts_text.substr(0, end);
    hosts_text.remove_prefix(std::min(end + 1, hosts_text.size()));
    line = line.substr(0, line.find('#'));
    std::optional<IpAddress> address;
    for (std::size_t at = line.find_first_not_of(" \t\r"); at != std::string_view::npos;
         at = line.find_first_not_of(" \t\r", at)) {
      const auto word_end = std::min(line.find_first_of(" \t\r", at), line.size());
      const auto word = line.substr(at, word_end - at);
      at = word_end;
      if (!address) {
        address = parse_ip_literal(word);
        if (!address) {
          break;
        }
      } else if (same_name(word, name)) {
        // One match settles the line, so a name repeated on it does not add the address twice.
        found.push_back(*address);
        break;
      }
    }
  }
  return found;
}

}  // namespace varn_base
