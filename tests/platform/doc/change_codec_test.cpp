/*
 * Checks that decode_change gives back what encode_change wrote and refuses bytes that break the
 * format's rules. A change is identified by the hash of its bytes, so it may have only one
 * encoding; several tests therefore compare bytes after encoding again, not just values.
 * encode_change also writes changes that break the rules, which lets tests build a bad Change
 * value and leave the refusal to decode_change. Other malformed input is written byte by byte,
 * mostly behind the fixed start that header_then supplies.
 */
#include "platform/doc/change_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/platform/doc/doc_snapshot.hpp"

namespace varn_doc {
namespace {

// A change that uses every operation, every scalar type and a second actor.
Change every_kind_of_change() {
  Change change;
  change.actor = doc_test::actor(0xA1);
  change.seq = 7;
  // Operations are numbered from here: the first 12 take one number each, 300 to 311, so the text
  // object is 301. The letters of the first insertion take 312 to 315, so "c" (316) refers to 313,
  // the b, and the deletion to 314, the accented e.
  change.start_op = 300;
  ChangeHash first{}, second{};
  // Filled so that first sorts below second, as decode_change wants dependencies in strictly
  // ascending order.
  first.fill(0x01);
  second.fill(0xF0);
  change.deps = {first, second};
  // The second number of an OpRef picks the actor: 0 is the change's own, 1 the first entry here.
  change.other_actors = {doc_test::actor(0xB2)};
  const OpRef root{0, 0};
  const OpRef theirs{12, 1};
  change.ops = {
      MakeObject{root, "connections", ObjType::Map, {theirs}},
      MakeObject{OpRef{300, 0}, "name", ObjType::Text, {}},
      PutScalar{root, "null", Null{}, {}},
      PutScalar{root, "string", std::string("h\xC3\xA9llo \xF0\x9F\x98\x80"), {}},
      PutScalar{root, "int", std::int64_t{-70000}, {}},
      PutScalar{root, "int-min", std::numeric_limits<std::int64_t>::min(), {}},
      PutScalar{root, "uint", std::numeric_limits<std::uint64_t>::max(), {}},
      PutScalar{root, "float", 22.9, {}},
      PutScalar{root, "bool", true, {theirs, OpRef{299, 0}}},
      PutScalar{root, "counter", Counter{-3}, {}},
      PutScalar{root, "time", Timestamp{1700000000000}, {}},
      DeleteKey{root, "gone", {theirs}},
      InsertText{OpRef{301, 0}, OpRef{0, 0}, U"ab\u00e9\U0001F600"},
      InsertText{OpRef{301, 0}, OpRef{313, 0}, U"c"},
      DeleteText{OpRef{301, 0}, {OpRef{314, 0}, theirs}},
  };
  return change;
}

TEST(ChangeCodec, EveryOperationAndScalarSurvivesARoundTrip) {
  const Change change = every_kind_of_change();
  const auto bytes = encode_change(change);
  const auto decoded = decode_change(bytes);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(*decoded, change);
  EXPECT_EQ(encode_change(*decoded), bytes);
  // 300 + 12 single operations + 4 letters + 1 letter + 2 deletions - 1 = 318, the last number
  // used.
  EXPECT_EQ(decoded->last_op(), 300u + 12 + 4 + 1 + 2 - 1);
}

TEST(ChangeCodec, NotANumberKeepsItsExactBits) {
  Change change;
  change.actor = doc_test::actor(1);
  change.seq = 1;
  change.start_op = 1;
  change.ops = {PutScalar{{}, "nan", std::numeric_limits<double>::quiet_NaN(), {}}};
  const auto bytes = encode_change(change);
  const auto decoded = decode_change(bytes);
  ASSERT_TRUE(decoded.has_value());
  // NaN is unequal to itself, so comparing whole changes, as the round trip above does, would
  // fail; encoding again compares the bits instead.
  EXPECT_TRUE(std::isnan(std::get<double>(std::get<PutScalar>(decoded->ops[0]).value)));
  EXPECT_EQ(encode_change(*decoded), bytes);
}

TEST(ChangeCodec, HashIsSha256OfTheEncoding) {
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  EXPECT_EQ(hash_to_hex(hash_change_bytes(abc)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ChangeCodec, EveryTruncationIsRejected) {
  const auto bytes = encode_change(every_kind_of_change());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const auto decoded = decode_change(std::span(bytes).first(size));
    EXPECT_FALSE(decoded.has_value()) << "prefix of " << size << " bytes decoded";
  }
}

TEST(ChangeCodec, EverySingleByteFlipIsRejectedOrStaysCanonical) {
  // Whatever a damaged change decodes to, it must encode back to the same bytes, so that a
  // change has exactly one hash.
  const auto bytes = encode_change(every_kind_of_change());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // 0x01 alters the lowest bit, 0x80 the bit that continues a variable-length integer, 0xFF all
    // eight. A flip inside a key, such as "null" to "oull", may well decode; what must not happen
    // is a second spelling of the same change.
    for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      auto damaged = bytes;
      damaged[at] ^= flip;
      if (const auto decoded = decode_change(damaged)) {
        EXPECT_EQ(encode_change(*decoded), damaged) << "byte " << at;
      }
    }
  }
}

struct MalformedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* error_part;
};

// Supplies the magic, the version and a 16-byte actor, so rest begins at the sequence number. Then
// come the start operation and the lists of dependencies, other actors and operations, each behind
// its count: {1, 1, 0, 0, 0} is a whole change without operations.
std::vector<std::uint8_t> header_then(std::initializer_list<std::uint8_t> rest) {
  std::vector<std::uint8_t> bytes = {'V', 'D', 'C', 1};
  bytes.insert(bytes.end(), 16, 0xAA);
  bytes.insert(bytes.end(), rest);
  return bytes;
}

TEST(ChangeCodec, MalformedChangesAreRejectedWithAReason) {
  // Integers carry seven bits a byte, low bits first: 0x81 0x00 spells 1 in two bytes where 0x01
  // would do, and nine 0xFF hold 63 bits, so 0x02 in the tenth would be bit 64. In the boolean
  // case the bytes after the operation count read: put (1), root (0), the one-byte key k, boolean
  // (5), the value 2, an empty list (0).
  const MalformedCase cases[] = {
      {"empty", {}, "truncated"},
      {"other magic", {'V', 'D', 'C', 2}, "not a version 1 change"},
      {"sequence zero", header_then({0, 1, 0, 0, 0}), "out of range"},
      {"start operation zero", header_then({1, 0, 0, 0, 0}), "out of range"},
      {"overlong integer", header_then({0x81, 0x00, 1, 0, 0, 0}), "shortest form"},
      {"integer past 64 bits", header_then({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
       "overflows"},
      {"dependency count beyond the bytes", header_then({1, 1, 0x7F}), "count larger"},
      {"huge operation count", header_then({1, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "count larger"},
      {"unknown operation", header_then({1, 1, 0, 0, 1, 9}), "unknown operation tag"},
      {"unknown scalar", header_then({1, 1, 0, 0, 1, 1, 0, 1, 'k', 9, 0}), "unknown scalar tag"},
      {"boolean two", header_then({1, 1, 0, 0, 1, 1, 0, 1, 'k', 5, 2, 0}), "boolean"},
      {"key not UTF-8", header_then({1, 1, 0, 0, 1, 1, 0, 1, 0xC0, 0, 0}), "not UTF-8"},
      {"unknown actor index", header_then({1, 1, 0, 0, 1, 1, 5, 3, 1, 'k', 0, 0}), "unknown actor index"},
      {"unknown object type", header_then({1, 1, 0, 0, 1, 0, 0, 1, 'k', 7, 0}), "unknown object type"},
      {"empty insertion", header_then({1, 1, 0, 0, 1, 3, 2, 0, 0, 0}), "empty text insertion"},
      {"empty deletion", header_then({1, 1, 0, 0, 1, 4, 2, 0, 0}), "empty text deletion"},
      {"trailing bytes", header_then({1, 1, 0, 0, 0, 0}), "trailing bytes"},
      {"counter too large", header_then({1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0}),
       "out of range"},
  };
  for (const MalformedCase& malformed : cases) {
    const auto decoded = decode_change(malformed.bytes);
    ASSERT_FALSE(decoded.has_value()) << malformed.name;
    EXPECT_NE(decoded.error().find(malformed.error_part), std::string::npos)
        << malformed.name << ": " << decoded.error();
  }
}

// Each other actor is listed once and never repeats the change's own actor; a list may be
// long, up to a bound, and is checked in one sort rather than pairwise (a change listing
// 200,000 actors once took minutes).
TEST(ChangeCodec, ActorListsAreBoundedAndNameEachActorOnce) {
  // Writes n low byte first into the last four bytes: 258 becomes 2, 1, 0, 0. Byte order thus
  // differs from number order (256 sorts before 1), so the long lists arrive unsorted.
  const auto numbered = [](std::uint32_t n) {
    ActorId id = doc_test::actor(0x5C);  // all share their first twelve bytes
    for (int i = 0; i < 4; ++i) {
      id[12 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    return id;
  };
  const auto distinct = [&](std::size_t count) {
    std::vector<ActorId> actors;
    for (std::uint32_t n = 0; n < count; ++n) {
      actors.push_back(numbered(n));
    }
    return actors;
  };
  // The total stays at count, so a list of max_other_actors passes the length bound and only the
  // duplicate check can refuse it.
  const auto with_last = [&](std::size_t count, const ActorId& last) {
    auto actors = distinct(count - 1);
    actors.push_back(last);
    return actors;
  };
  struct Case {
    const char* name;
    std::vector<ActorId> others;
    const char* error_part;  // nullptr: decodes
  };
  const Case cases[] = {
      {"two distinct", {doc_test::actor(2), doc_test::actor(3)}, nullptr},
      {"one twice", {doc_test::actor(2), doc_test::actor(2)}, "listed twice"},
      {"the change's own actor", {doc_test::actor(1)}, "listed twice"},
      {"as many as allowed", distinct(max_other_actors), nullptr},
      {"the first again at the end of the longest list", with_last(max_other_actors, numbered(0)),
       "listed twice"},
      {"the own actor at the end of the longest list", with_last(max_other_actors, doc_test::actor(1)),
       "listed twice"},
      {"one more than allowed", distinct(max_other_actors + 1), "other actors"},
      {"200,000", distinct(200000), "other actors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Change change;
    change.actor = doc_test::actor(1);
    change.seq = 1;
    change.start_op = 1;
    change.other_actors = c.others;
    const auto decoded = decode_change(encode_change(change));
    if (c.error_part == nullptr) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(decoded->other_actors, c.others);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_NE(decoded.error().find(c.error_part), std::string::npos) << decoded.error();
    }
  }
}

TEST(ChangeCodec, AChangeMayTakeSixteenMebibytesAndNoMore) {
  Change change;
  change.actor = doc_test::actor(1);
  change.seq = 1;
  change.start_op = 1;
  // Starts 64 bytes short to leave room for the other fields, which take less than that; otherwise
  // the unsigned subtraction below would wrap.
  change.ops = {PutScalar{{}, "big", std::string(max_change_bytes - 64, 'x'), {}}};
  auto& value = std::get<std::string>(std::get<PutScalar>(change.ops[0]).value);
  // The string grows by a few bytes only, so its length prefix keeps its width and the encoding
  // lands exactly on the limit.
  value.append(max_change_bytes - encode_change(change).size(), 'x');
  ASSERT_EQ(encode_change(change).size(), max_change_bytes);
  EXPECT_TRUE(decode_change(encode_change(change)).has_value());

  value.push_back('x');
  const auto refused = decode_change(encode_change(change));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("larger than 16 MiB"), std::string::npos) << refused.error();
}

TEST(ChangeCodec, DependenciesMustBeStrictlyAscending) {
  Change change;
  change.actor = doc_test::actor(1);
  change.seq = 1;
  change.start_op = 1;
  ChangeHash low{}, high{};
  high.fill(9);
  // Descending, then repeated, then ascending. A fixed order without repeats gives one set of
  // dependencies one encoding and so one hash.
  change.deps = {high, low};
  EXPECT_FALSE(decode_change(encode_change(change)).has_value());
  change.deps = {low, low};
  EXPECT_FALSE(decode_change(encode_change(change)).has_value());
  change.deps = {low, high};
  EXPECT_TRUE(decode_change(encode_change(change)).has_value());
}

}  // namespace
}  // namespace varn_doc
