#pragma once
// The hosts file (hosts(5)): names the machine answers for itself, before any name server.
#include <string_view>
#include <vector>

#include "platform/base/resolver_address.hpp"

namespace varn_base {

// Every address a line of `hosts_text` gives `name` (compared without regard to case), in
// file order. Comments, blank and malformed lines are skipped.
std::vector<IpAddress> find_in_hosts(std::string_view hosts_text, std::string_view name);

}  // namespace varn_base
