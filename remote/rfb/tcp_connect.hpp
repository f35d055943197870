#pragma once
// A plain blocking TCP connect: every address the resolver gives, in order; the first success
// wins, otherwise the last attempt's error.
#include <cstdint>
#include <string>

#include "platform/base/unique_fd.hpp"
#include "remote/rfb/error.hpp"

namespace remote::rfb {

Result<varn_base::UniqueFd> connect_tcp(const std::string& host, std::uint16_t port);

}  // namespace remote::rfb
