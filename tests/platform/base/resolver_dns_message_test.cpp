/*
 * Builds DNS messages byte by byte and checks the encoder and decoder against them without a
 * network. The helpers compose a response from a fixed header and question plus appended records,
 * so offsets into the message are constant and the tests rely on them. Decoding has two outcomes:
 * a message that answers the question succeeds, even with no addresses or with an error code,
 * while a malformed or unrelated one is refused whole.
 */
#include "platform/base/resolver_dns_message.hpp"

#include <gtest/gtest.h>

namespace varn_base::dns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A response to query id 0x1234 for "vnc.example" A, with `answers` appended after the question
// and `count` announced.
Bytes response(std::uint16_t count, const Bytes& answers, std::uint8_t flags_low = 0x80) {
  // The header fills bytes 0 to 11. The question follows: "vnc" at 12, "example" at 16, the
  // closing zero at 24, type at 25 and class at 27, so the first answer starts at 29. Changing
  // this layout breaks the pointers and patched offsets in the tests below. count is not checked
  // against answers.
  Bytes bytes = {0x12, 0x34, 0x81, flags_low, 0, 1, static_cast<std::uint8_t>(count >> 8),
                 static_cast<std::uint8_t>(count), 0, 0, 0, 0,
                 3, 'v', 'n', 'c', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0, 0, 1, 0, 1};
  bytes.insert(bytes.end(), answers.begin(), answers.end());
  return bytes;
}

// Owner (a compressed pointer or a name), type, class IN, TTL, data.
Bytes record(const Bytes& owner, std::uint16_t type, const Bytes& data) {
  Bytes bytes = owner;
  // Type and data length are written high byte first, as DNS requires. The length comes from data
  // itself, so a wrong address size still makes a well-formed record.
  bytes.insert(bytes.end(), {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0,
                             60, static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())});
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// The two top bits of 0xc0 mark a compression pointer; 12 is the offset of the question's name.
const Bytes kQuestionName = {0xc0, 12};

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(DnsMessage, QueryCarriesTheNameAsLabels) {
  // After the id come the recursion-desired flag, a count of one question and three zero counts.
  // Type 28 is AAAA and class 1 is IN.
  const Bytes expected = {0xab, 0xcd, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3, 'v', 'n', 'c',
                          7,    'e',  'x',  'a', 'm', 'p', 'l', 'e', 0, 0, 28, 0, 1};
  EXPECT_EQ(encode_query(0xabcd, "vnc.example", RecordType::aaaa), expected);
}

TEST(DnsMessage, NamesThatCannotBeAskedAreRefused) {
  EXPECT_TRUE(is_valid_name("a"));
  // 63 bytes is the longest label, since the top two bits of the length byte are reserved for
  // pointers.
  EXPECT_TRUE(is_valid_name(std::string(63, 'a') + ".b"));
  EXPECT_FALSE(is_valid_name(std::string(64, 'a') + ".b"));
  EXPECT_FALSE(is_valid_name(""));
  EXPECT_FALSE(is_valid_name("a..b"));
  EXPECT_FALSE(is_valid_name(".a"));
  EXPECT_FALSE(is_valid_name("a."));
  std::string longest;
  // Fills up with four-character pieces, then pads with z to exactly the limit. Were
  // kMaxNameLength a multiple of four, no z would follow and the name would end in a dot, which is
  // refused.
  while (longest.size() + 4 <= kMaxNameLength) {
    longest += "abc.";
  }
  longest += std::string(kMaxNameLength - longest.size(), 'z');
  EXPECT_TRUE(is_valid_name(longest));
  EXPECT_FALSE(is_valid_name(longest + "z"));
}

TEST(DnsMessage, ReadsAddressesForTheAskedNameThroughAliases) {
  // As the first record, an alias starts at 29; its owner takes 2 bytes and the fixed fields 10,
  // so its data lies at 41. That is why {0xc0, 41} below stands for web.example.
  const Bytes alias_target = {3, 'w', 'e', 'b', 0xc0, 16};  // "web" + "example" from the question
  const struct {
    const char* what;
    Bytes datagram;
    std::vector<std::string> addresses;
  } cases[] = {
      {"one address", response(1, record(kQuestionName, 1, {192, 0, 2, 1})), {"192.0.2.1"}},
      {"upper-case owner",
       response(1, record({3, 'V', 'N', 'C', 7, 'E', 'X', 'A', 'M', 'P', 'L', 'E', 0}, 1, {192, 0, 2, 2})),
       {"192.0.2.2"}},
      {"alias then address",
       response(2, joined({record(kQuestionName, 5, alias_target), record({0xc0, 41}, 1, {192, 0, 2, 3})})),
       {"192.0.2.3"}},
      {"someone else's address", response(1, record({3, 'e', 'v', 'l', 0}, 1, {192, 0, 2, 4})), {}},
      {"wrong length ignored", response(1, record(kQuestionName, 1, {192, 0, 2, 5, 9})), {}},
      {"alias loop ends",
       response(2, joined({record(kQuestionName, 5, alias_target), record({0xc0, 41}, 5, {0xc0, 12})})),
       {}},
  };
  for (const auto& c : cases) {
    auto answer = decode_answer(c.datagram, 0x1234, "vnc.example", RecordType::a);
    // Cases without a usable address must decode too: an empty list is an answer, not an error. In
    // the loop case vnc.example leads to web.example and back, and decoding still has to end.
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    std::vector<std::string> texts;
    for (const auto& address : answer->addresses) {
      texts.push_back(to_string(address));
    }
    EXPECT_EQ(texts, c.addresses) << c.what;
  }
}

TEST(DnsMessage, ReadsTheResponseCodeAndTruncation) {
  // The low four bits of 0x83 hold response code 3, which is reported in the answer instead of as
  // a decoding error.
  auto missing = decode_answer(response(0, {}, 0x83), 0x1234, "vnc.example", RecordType::a);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code, ResponseCode::no_such_name);

  // A cut answer may stop in the middle of a record: what came whole is kept.
  auto cut = response(2, joined({record(kQuestionName, 1, {192, 0, 2, 1}), Bytes{0xc0, 12, 0, 1}}));
  // Sets the truncation bit. The second record stops after its type, and without this bit such a
  // cut is refused, as "record cut short" shows below.
  cut[2] |= 0x02;
  auto truncated = decode_answer(cut, 0x1234, "vnc.example", RecordType::a);
  ASSERT_TRUE(truncated) << truncated.error();
  EXPECT_TRUE(truncated->truncated);
  EXPECT_EQ(truncated->addresses.size(), 1u);
}

TEST(DnsMessage, RefusesWhatIsNotAnAnswerToTheQuestion) {
  const Bytes good = response(1, record(kQuestionName, 1, {192, 0, 2, 1}));
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // The good message is 45 bytes: 29 up to the end of the question and 16 for the record. Keeping
  // 27 loses the question's class, 17 ends right after the length byte of "example", dropping 8
  // stops inside the TTL, and dropping 1 leaves three of four address bytes. Pointers must lead
  // backwards, so from a record at 29 both 50 and 29 are refused.
  const struct {
    const char* what;
    Bytes datagram;
  } cases[] = {
      {"empty", {}},
      {"short header", Bytes(good.begin(), good.begin() + 11)},
      {"another id", changed(1, 0x35)},
      {"a query, not a response", changed(2, 0x01)},
      {"another opcode", changed(2, 0x89)},
      {"no question", changed(5, 0)},
      {"another name", changed(13, 'w')},
      {"another type", changed(26, 28)},
      {"question cut short", Bytes(good.begin(), good.begin() + 27)},
      {"label past the end", Bytes(good.begin(), good.begin() + 17)},
      {"record cut short", Bytes(good.begin(), good.end() - 8)},
      {"record data past the end", Bytes(good.begin(), good.end() - 1)},
      {"pointer forwards", response(1, record({0xc0, 50}, 1, {192, 0, 2, 1}))},
      {"pointer onto itself", response(1, record({0xc0, 29}, 1, {192, 0, 2, 1}))},
      {"pointer past the end", response(1, record({0xc0, 0xff}, 1, {192, 0, 2, 1}))},
      {"extended label type", response(1, record({0x40, 1, 'a', 0}, 1, {192, 0, 2, 1}))},
      {"alias running past its data",
       response(2, joined({record(kQuestionName, 5, {1, 'a'}), record(kQuestionName, 1, {192, 0, 2, 1})}))},
      {"alias past the end", response(1, record(kQuestionName, 5, {1}))},
  };
  // An alias must end within its own data. In "alias running past its data" the next record begins
  // with a pointer to 12, so a reader that ignored the length would wrongly get a.vnc.example.
  for (const auto& c : cases) {
    EXPECT_FALSE(decode_answer(c.datagram, 0x1234, "vnc.example", RecordType::a)) << c.what;
  }
}

}  // namespace
}  // namespace varn_base::dns
