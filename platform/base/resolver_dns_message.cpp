/*
 * Writes one DNS query and reads the reply to it, working on bytes alone with no socket or retry.
 * Decoding is a single pass by Reader over header, question and answer records, with aliases and
 * addresses set aside in two lists; the alias chain is followed after the pass, so record order
 * does not matter. Names are lower-cased as they are read, which lets plain string comparison
 * serve throughout. The response code and truncation flag are handed back for the caller to act
 * on.
 */
#include "platform/base/resolver_dns_message.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace varn_base::dns {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kClassInternet = 1;
constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kFlagTruncated = 0x0200;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;
constexpr std::uint16_t kOpcodeMask = 0x7800;
// A CNAME chain longer than this is a loop or an attack; resolvers give up far earlier.
constexpr int kMaxChainLength = 16;
// Every jump must go backwards, so this bounds only pathological but finite chains.
constexpr int kMaxPointerJumps = 64;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), lower);
  return result;
}

// Reads the datagram front to back; every read says whether the bytes were there.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  bool skip(std::size_t count) {
    // offset_ never exceeds the size, so this subtraction cannot wrap, whereas offset_ + count
    // could.
    if (bytes_.size() - offset_ < count) {
      return false;
    }
    offset_ += count;
    return true;
  }
  std::optional<std::uint16_t> u16() {
    if (bytes_.size() - offset_ < 2) {
      return std::nullopt;
    }
    const auto value = static_cast<std::uint16_t>(bytes_[offset_] << 8 | bytes_[offset_ + 1]);
    offset_ += 2;
    return value;
  }
  std::optional<std::uint32_t> u32() {
    auto high = u16();
    auto low = high ? u16() : std::nullopt;
    if (!low) {
      return std::nullopt;
    }
    return std::uint32_t{*high} << 16 | *low;
  }

  // A possibly compressed name, lower-cased, without the final dot ("" for the root).
  std::optional<std::string> name() {
    std::string result;
    std::size_t at = offset_;
    std::optional<std::size_t> resume;  // where reading goes on after the first jump
    for (int jumps = 0;;) {
      if (at >= bytes_.size()) {
        return std::nullopt;
      }
      const std::uint8_t length = bytes_[at];
      if ((length & 0xc0) == 0xc0) {
        if (at + 1 >= bytes_.size() || ++jumps > kMaxPointerJumps) {
          return std::nullopt;
        }
        // The low 6 bits and the next byte form an offset from the start of the datagram: c0 0c
        // gives 12.
        const std::size_t target = (std::size_t{length} & 0x3f) << 8 | bytes_[at + 1];
        // Going backwards does not by itself end the walk: a 7-byte label at 12 runs up to a
        // pointer at 20, which may lead to 12 again. Each such lap lengthens the result, so the
        // name limit stops it.
        if (target >= at) {
          return std::nullopt;  // forwards or onto itself: a loop waiting to happen
        }
        // The first pointer marks where the name ends in the record being read; later ones lie in
        // earlier parts of the datagram.
        if (!resume) {
          resume = at + 2;
        }
        at = target;
        continue;
      }
      if ((length & 0xc0) != 0) {
        return std::nullopt;  // the extended label types are obsolete
      }
      if (length == 0) {
        offset_ = resume ? *resume : at + 1;
        return result;
      }
      // Covers the label's last byte too, so the copy loop below needs no check of its own.
      if (at + 1 + length > bytes_.size() || result.size() + length + 1 > kMaxNameLength + 1) {
        return std::nullopt;
      }
      if (!result.empty()) {
        result += '.';
      }
      for (std::size_t i = 1; i <= length; ++i) {
        result += lower(static_cast<char>(bytes_[at + i]));
      }
      at += 1 + std::size_t{length};
    }
  }

  // The caller must have compared count with remaining() first, since subspan does no checking.
  // The span points into the datagram and is valid as long as those bytes are.
  std::span<const std::uint8_t> take(std::size_t count) {
    auto taken = bytes_.subspan(offset_, count);
    offset_ += count;
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

struct Record {
  std::string owner;
  std::uint16_t type = 0;
  std::uint16_t record_class = 0;
  std::span<const std::uint8_t> data;
  std::size_t data_offset = 0;  // where `data` starts, for names compressed inside it
};

std::optional<Record> read_record(Reader& reader) {
  Record record;
  auto owner = reader.name();
  // Each read runs if the one before succeeded, so a present length proves that all five are
  // present. The ttl is read just to step over it.
  auto type = owner ? reader.u16() : std::nullopt;
  auto record_class = type ? reader.u16() : std::nullopt;
  auto ttl = record_class ? reader.u32() : std::nullopt;
  auto length = ttl ? reader.u16() : std::nullopt;
  if (!length) {
    return std::nullopt;
  }
  record.owner = std::move(*owner);
  record.type = *type;
  record.record_class = *record_class;
  record.data_offset = reader.offset();
  if (reader.remaining() < *length) {
    return std::nullopt;
  }
  record.data = reader.take(*length);
  return record;
}

std::optional<IpAddress> address_of(const Record& record) {
  IpAddress address;
  // The size must match the type, as the copy takes a fixed 4 or 16 bytes; a record of another
  // size yields no address.
  if (record.type == std::to_underlying(RecordType::a) && record.data.size() == 4) {
    std::memcpy(address.bytes.data(), record.data.data(), 4);
    return address;
  }
  if (record.type == std::to_underlying(RecordType::aaaa) && record.data.size() == 16) {
    address.family = AF_INET6;
    std::memcpy(address.bytes.data(), record.data.data(), 16);
    return address;
  }
  return std::nullopt;
}

}  // namespace

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) {
    return false;
  }
  std::size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      // An empty label, as in ".a" or "a..b"; on the wire its zero length would end the name
      // early.
      if (label == 0) {
        return false;
      }
      label = 0;
    } else if (++label > kMaxLabelLength) {
      return false;
    }
  }
  return label > 0;
}

std::vector<std::uint8_t> encode_query(std::uint16_t id, std::string_view name, RecordType type) {
  std::vector<std::uint8_t> message = {
      static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), kFlagRecursionDesired >> 8, 0,
      0, 1,  // one question
      0, 0, 0, 0, 0, 0};
  // Each label goes out as a length byte and its bytes: "ab.c" becomes 2 a b 1 c, and the zero
  // pushed afterwards ends the name. Lengths up to 63 leave the top two bits clear, so none reads
  // as a pointer.
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('.', start), name.size());
    message.push_back(static_cast<std::uint8_t>(end - start));
    message.insert(message.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                   name.begin() + static_cast<std::ptrdiff_t>(end));
    start = end + 1;
  }
  message.push_back(0);
  const auto code = std::to_underlying(type);
  message.insert(message.end(), {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0,
                                 static_cast<std::uint8_t>(kClassInternet)});
  return message;
}

std::expected<Answer, std::string> decode_answer(std::span<const std::uint8_t> datagram, std::uint16_t id,
                                                 std::string_view name, RecordType type) {
  using Failure = std::unexpected<std::string>;
  if (datagram.size() < kHeaderSize) {
    return Failure("short DNS header");
  }
  Reader reader(datagram);
  // The size check above guarantees all 12 header bytes, so these four optionals hold values and
  // are dereferenced without a test.
  const auto got_id = reader.u16();
  const auto flags = reader.u16();
  const auto questions = reader.u16();
  const auto answers = reader.u16();
  reader.skip(4);  // authority and additional counts: nothing there is needed
  if (*got_id != id) {
    return Failure("DNS answer to another query");
  }
  if ((*flags & kFlagResponse) == 0 || (*flags & kOpcodeMask) != 0) {
    return Failure("not a DNS response");
  }
  if (*questions != 1) {
    return Failure("DNS answer without its question");
  }
  auto asked = reader.name();
  auto asked_type = asked ? reader.u16() : std::nullopt;
  auto asked_class = asked_type ? reader.u16() : std::nullopt;
  if (!asked_class) {
    return Failure("truncated DNS question");
  }
  // Both names are lower-cased, so a server that echoes the name in other letter case still
  // matches.
  if (*asked != lowered(name) || *asked_type != std::to_underlying(type) || *asked_class != kClassInternet) {
    return Failure("DNS answer to another question");
  }
  Answer answer;
  answer.code = static_cast<ResponseCode>(*flags & 0x000f);
  answer.truncated = (*flags & kFlagTruncated) != 0;
  std::vector<std::pair<std::string, std::string>> aliases;
  std::vector<std::pair<std::string, IpAddress>> found;
  for (std::uint16_t i = 0; i < *answers; ++i) {
    auto record = read_record(reader);
    if (!record) {
      if (answer.truncated) {
        break;  // a cut answer may end in the middle of a record
      }
      return Failure("malformed DNS record");
    }
    if (record->record_class != kClassInternet) {
      continue;
    }
    if (record->type == std::to_underlying(RecordType::cname)) {
      // Pointers inside the alias count from the start of the datagram, so a second reader over
      // all of it is used; record->data alone would misplace them.
      Reader target(datagram);
      target.skip(record->data_offset);
      auto alias = target.name();
      // After a pointer the offset is just behind it, so this tests the bytes the name occupies in
      // the record, not the place it jumped to.
      if (!alias || target.offset() > record->data_offset + record->data.size()) {
        return Failure("malformed DNS alias");
      }
      aliases.emplace_back(std::move(record->owner), std::move(*alias));
    } else if (record->type == std::to_underlying(type)) {
      if (auto address = address_of(*record)) {
        found.emplace_back(std::move(record->owner), *address);
      }
    }
  }
  // Follow the aliases from the asked name; addresses for any other owner were not asked for.
  std::string current = lowered(name);
  // With www an alias of cdn and an address for cdn, hop 0 finds nothing and moves on, and hop 1
  // collects the address. A cycle such as a, b, a runs out after 17 rounds and leaves the list
  // empty.
  for (int hop = 0; hop <= kMaxChainLength; ++hop) {
    for (const auto& [owner, address] : found) {
      if (owner == current) {
        answer.addresses.push_back(address);
      }
    }
    if (!answer.addresses.empty()) {
      break;
    }
    const auto alias = std::ranges::find(aliases, current, &std::pair<std::string, std::string>::first);
    if (alias == aliases.end()) {
      break;
    }
    current = alias->second;
  }
  return answer;
}

}  // namespace varn_base::dns
