#pragma once
// The two DNS messages (RFC 1035) a name lookup needs: a recursive query for one name and
// record type, and the reading of the answer to it. Answers come off the network, so every
// length and compression pointer is checked against the datagram before it is followed, and an
// answer to some other question is refused rather than believed.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/resolver_address.hpp"

namespace varn_base::dns {

enum class RecordType : std::uint16_t { a = 1, cname = 5, aaaa = 28 };

enum class ResponseCode : std::uint8_t {
  no_error = 0,
  format_error = 1,
  server_failure = 2,
  no_such_name = 3,
  not_implemented = 4,
  refused = 5,
};

// The longest name a query can carry, in presentation form without the final dot.
inline constexpr std::size_t kMaxNameLength = 253;
inline constexpr std::size_t kMaxLabelLength = 63;

// Whether `name` (no final dot) can be asked for: labels of 1 to 63 bytes, 253 bytes in all.
bool is_valid_name(std::string_view name);

// A query with recursion desired. The caller has checked the name with is_valid_name.
std::vector<std::uint8_t> encode_query(std::uint16_t id, std::string_view name, RecordType type);

struct Answer {
  ResponseCode code = ResponseCode::no_error;
  bool truncated = false;  // the server cut the answer to fit a datagram
  // The addresses of the asked type for the asked name, or for the name a CNAME chain leads to.
  std::vector<IpAddress> addresses;
};

// Reads the response to the query `encode_query(id, name, type)` made. Fails with a short
// reason when `datagram` is not a well-formed response to that very question.
std::expected<Answer, std::string> decode_answer(std::span<const std::uint8_t> datagram, std::uint16_t id,
                                                 std::string_view name, RecordType type);

}  // namespace varn_base::dns
