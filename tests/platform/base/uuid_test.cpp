/*
 * Checks that generated UUIDs are random version 4 ids, that text and bytes convert both ways, and
 * that ids order by their bytes. Parsing takes upper or lower case but only the plain hyphenated
 * form; output is lower case.
 */
#include "platform/base/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace varn_base {
namespace {

TEST(Uuid, GeneratedIdsAreVersion4WithTheRfcVariantAndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const Uuid id = Uuid::generate_v4();
    EXPECT_EQ(id.version(), 4);
    // The mask keeps the top two bits, which must be 10: 0x9A, for example, gives 0x80.
    EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
    // insert reports false for an id already in the set, so a repeat fails here.
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(Uuid, FormatsLowerCaseHyphenatedAndRoundTrips) {
  const auto id = Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->to_string(), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
  EXPECT_EQ(id->bytes()[0], 0x0F);
  EXPECT_EQ(id->bytes()[15], 0xFF);
  const Uuid fresh = Uuid::generate_v4();
  // Parsing returns an optional; an empty one would compare unequal to fresh.
  EXPECT_EQ(Uuid::parse(fresh.to_string()), fresh);
}

TEST(Uuid, ParseRejectsEveryOtherShape) {
  for (const char* text : {
           "",
           "0f1e2d3c4b5a49788695a4b3c2d1e0ff",        // no hyphens
           "{0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff}",  // braces
           "urn:uuid:0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",
           " 0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",  // leading space
           "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f",    // one digit short
           "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fff",  // one digit long
           "0f1e2d3c-4b5a-4978-8695a-4b3c2d1e0ff",   // hyphen misplaced
           "0f1e2d3g-4b5a-4978-8695-a4b3c2d1e0ff",   // not hex
           "not-a-uuid",
       }) {
    EXPECT_FALSE(Uuid::parse(text)) << text;
  }
}

TEST(Uuid, OrdersByBytes) {
  // Dereferencing without a check is acceptable only because both literals are well formed.
  EXPECT_LT(*Uuid::parse("00000000-0000-4000-8000-000000000001"),
            *Uuid::parse("00000000-0000-4000-8000-000000000002"));
  EXPECT_TRUE(Uuid().is_nil());
}

}  // namespace
}  // namespace varn_base
