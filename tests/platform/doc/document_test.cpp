/*
 * Exercises Document through its public calls: typed writes and reads, text splices, transactions,
 * merging and the change sink. Where many states matter, seeded random steps run on a document and
 * on a standard container side by side, and the two are compared. Other tests look at the history
 * itself, decoding stored changes to see their sequence numbers, dependencies and operations.
 * Writes go to the root map or, through the ids that put_object returns, to nested maps and texts.
 */
#include "platform/doc/document.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <utility>

#include "platform/base/utf8.hpp"
#include "platform/doc/change_codec.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"

namespace varn_doc {
namespace {

using doc_test::describe;

TEST(Document, ReadsBackEveryScalarType) {
  Document doc(doc_test::actor(1));
  // The length 11 is needed because construction from a bare literal would stop at the first NUL;
  // it takes in the NUL inside and the literal's closing one as well.
  const Scalar scalars[] = {Null{},
                            std::string("text"),
                            std::string(),
                            std::string("nul\0inside", 11),
                            std::string("8 bytes!"),   // the longest held inline
                            std::string("9 bytes!!"),  // the shortest held apart
                            std::string(100000, 'x'),  // longer than a shared arena block
                            std::int64_t{-5},
                            std::numeric_limits<std::int64_t>::min(),
                            std::uint64_t{5},
                            std::numeric_limits<std::uint64_t>::max(),
                            2.5,
                            -0.0,
                            true,
                            false,
                            Counter{3},
                            Counter{-1},
                            Timestamp{1234},
                            Timestamp{-1}};
  for (std::size_t i = 0; i < std::size(scalars); ++i) {
    ASSERT_TRUE(doc.put(ObjId::root(), "k" + std::to_string(i), scalars[i]).has_value());
  }
  for (std::size_t i = 0; i < std::size(scalars); ++i) {
    // Equality covers the type as well as the number, so an unsigned 5 read back as a signed 5
    // fails.
    EXPECT_EQ(doc.get(ObjId::root(), "k" + std::to_string(i)), Value{scalars[i]}) << i;
  }
  EXPECT_FALSE(doc.get(ObjId::root(), "absent").has_value());
}

TEST(Document, KeysComeInAscendingByteOrder) {
  Document doc(doc_test::actor(1));
  const std::string long_key = "b" + std::string(20000, 'z');  // kept apart from short keys
  for (const std::string& key : {std::string("b"), long_key, std::string("\xC3\xA9"), std::string("B"),
                                 std::string("a"), std::string(), std::string("ab")}) {
    ASSERT_TRUE(doc.put(ObjId::root(), key, true).has_value());
  }
  // Bytes compare as unsigned: B (0x42), a (0x61), b (0x62), then 0xC3, which would come ahead of
  // B if compared as signed. A key sorts before longer keys that begin with it, so "b" precedes
  // long_key.
  EXPECT_EQ(doc.keys(ObjId::root()),
            (std::vector<std::string>{"", "B", "a", "ab", "b", long_key, "\xC3\xA9"}));
  EXPECT_EQ(doc.get(ObjId::root(), long_key), Value{Scalar{true}});
}

// Maps change representation as they grow (the connections map holds thousands of keys);
// reads, listing order and deletes must not notice, whatever size the map passes through.
TEST(Document, MapsOfEverySizeAgreeWithAReference) {
  for (const int key_space : {8, 33, 200}) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE("keys " + std::to_string(key_space) + " seed " + std::to_string(seed));
      std::mt19937 random(seed);
      Document doc(doc_test::actor(1));
      const auto map = doc.put_object(ObjId::root(), "m", ObjType::Map);
      ASSERT_TRUE(map.has_value());
      std::map<std::string, std::int64_t> reference;
      // With 200 keys, about two thirds of the steps up to 800 are writes, then steps 801 to 1199
      // only delete, so the map grows and shrinks. Deleting a key already gone must succeed too.
      for (int step = 0; step < 6 * key_space; ++step) {
        const std::string key = "key-" + std::to_string(random() % key_space);
        // Mostly writes, so that the map fills up, then shrinks again through deletes.
        if (random() % 3 == 0 || step > 4 * key_space) {
          ASSERT_TRUE(doc.delete_key(*map, key).has_value());
          reference.erase(key);
        } else {
          ASSERT_TRUE(doc.put(*map, key, std::int64_t{step}).has_value());
          reference[key] = step;
        }
      }
      std::vector<std::string> expected_keys;
      // std::map walks its strings in the same byte order that keys() promises, key-10 before
      // key-2, so no sorting is needed.
      for (const auto& [key, value] : reference) {
        expected_keys.push_back(key);
        EXPECT_EQ(doc.get(*map, key), Value{Scalar{value}}) << key;
      }
      EXPECT_EQ(doc.keys(*map), expected_keys);
      // Looks up keys that were deleted or never written as well, which the loop above does not
      // reach.
      for (int key = 0; key < key_space; ++key) {
        const std::string name = "key-" + std::to_string(key);
        EXPECT_EQ(doc.get(*map, name).has_value(), reference.contains(name)) << name;
      }
    }
  }
}

TEST(Document, NestedObjectsAreReadThroughTheirIds) {
  Document doc(doc_test::actor(1));
  const auto map = doc.put_object(ObjId::root(), "m", ObjType::Map);
  ASSERT_TRUE(map.has_value());
  const auto text = doc.put_object(*map, "t", ObjType::Text);
  ASSERT_TRUE(text.has_value());
  ASSERT_TRUE(doc.splice_text(*text, 0, 0, "hello").has_value());
  EXPECT_EQ(doc.get(ObjId::root(), "m"), (Value{ObjectRef{*map, ObjType::Map}}));
  EXPECT_EQ(doc.get(*map, "t"), (Value{ObjectRef{*text, ObjType::Text}}));
  EXPECT_EQ(doc.text(*text), "hello");
  EXPECT_EQ(doc.object_type(*map), ObjType::Map);
  EXPECT_FALSE(doc.text(*map).has_value());
  EXPECT_TRUE(doc.keys(*text).empty());
}

TEST(Document, SpliceCountsUnicodeScalarValues) {
  struct Case {
    const char* before;
    std::size_t position, delete_count;
    const char* insert;
    const char* after;
  };
  // Positions and counts are in code points, not bytes: a count of 1 deletes both bytes C3 A9, and
  // position 1 lies behind the whole four-byte emoji. The insertion takes the place of what was
  // deleted: "abc" at 1, less 2 characters, plus XYZ gives aXYZ.
  const Case cases[] = {
      {"", 0, 0, "abc", "abc"},
      {"abc", 3, 0, "d", "abcd"},
      {"abc", 0, 0, "x", "xabc"},
      {"abc", 1, 1, "", "ac"},
      {"abc", 0, 3, "", ""},
      {"h\xC3\xA9llo", 1, 1, "e", "hello"},
      {"\xF0\x9F\x98\x80!", 1, 0, "\xC3\xA9", "\xF0\x9F\x98\x80\xC3\xA9!"},
      {"abc", 1, 2, "XYZ", "aXYZ"},
  };
  for (const Case& c : cases) {
    Document doc(doc_test::actor(1));
    const auto text = doc.put_object(ObjId::root(), "t", ObjType::Text);
    ASSERT_TRUE(doc.splice_text(*text, 0, 0, c.before).has_value());
    const auto spliced = doc.splice_text(*text, c.position, c.delete_count, c.insert);
    ASSERT_TRUE(spliced.has_value()) << c.before << ": " << spliced.error();
    EXPECT_EQ(doc.text(*text), c.after) << c.before;
  }
}

// Local splices against a plain string: inserts inside earlier runs, next to tombstones and at
// both ends, in one change or many.
TEST(Document, TextAgreesWithAReferenceOverRandomSplices) {
  // These take 1, 1, 2, 3 and 4 bytes in UTF-8, so a mix-up of byte and character offsets soon
  // shows.
  const std::u32string alphabet = U"ab\u00e9\u4e2d\U0001F600";
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Document doc(doc_test::actor(1));
    const auto text = doc.put_object(ObjId::root(), "t", ObjType::Text);
    ASSERT_TRUE(text.has_value());
    std::u32string reference;
    for (int step = 0; step < 120; ++step) {
      const std::size_t position = random() % (reference.size() + 1);
      // Bounded so that the splice stays valid: at position 7 of 10 characters, the remainder by 4
      // gives 0 to 3. The position itself may equal the size, which appends.
      const std::size_t erase = random() % 3 == 0 ? random() % (reference.size() - position + 1) : 0;
      std::u32string insert;
      for (std::size_t n = random() % 4; n > 0; --n) {
        insert += alphabet[random() % alphabet.size()];
      }
      Transaction transaction(doc);  // sometimes two splices make one change
      ASSERT_TRUE(doc.splice_text(*text, position, erase, varn_base::utf8::encode(insert)).has_value());
      reference.replace(position, erase, insert);
      if (random() % 2 == 0 && !reference.empty()) {
        const std::size_t at = random() % reference.size();
        ASSERT_TRUE(doc.splice_text(*text, at, 1, "").has_value());
        reference.erase(at, 1);
      }
      ASSERT_TRUE(transaction.commit().has_value());
      ASSERT_EQ(doc.text(*text), varn_base::utf8::encode(reference)) << "step " << step;
      ASSERT_EQ(doc.text_length(*text), reference.size());
    }
    // A replica rebuilt from the changes reads the same.
    Document copy(doc_test::actor(2));
    // copy has written nothing of its own, so its text comes wholly from taking in the changes of
    // another actor.
    copy.merge(doc);
    EXPECT_EQ(copy.text(*text), doc.text(*text));
  }
}

TEST(Document, BadWritesFailAndChangeNothing) {
  Document doc(doc_test::actor(1));
  const auto text = doc.put_object(ObjId::root(), "t", ObjType::Text);
  ASSERT_TRUE(doc.splice_text(*text, 0, 0, "ab").has_value());
  // Both are kept because they catch different slips: the snapshot a visible edit, the heads a
  // change recorded without visible effect.
  const auto heads = doc.heads();
  const std::string before = describe(doc);

  EXPECT_FALSE(doc.splice_text(*text, 3, 0, "x").has_value());                  // past the end
  EXPECT_FALSE(doc.splice_text(*text, 1, 2, "").has_value());                   // deletes past the end
  EXPECT_FALSE(doc.splice_text(*text, 0, 0, "\xFF").has_value());               // not UTF-8
  EXPECT_FALSE(doc.splice_text(ObjId::root(), 0, 0, "x").has_value());          // not a text
  EXPECT_FALSE(doc.put(*text, "k", true).has_value());                          // not a map
  EXPECT_FALSE(doc.put(ObjId{99, doc_test::actor(7)}, "k", true).has_value());  // no such object
  // 0xC3 opens a two-byte sequence that is never completed; it is refused in a value and in a key
  // alike.
  EXPECT_FALSE(doc.put(ObjId::root(), "k", std::string("\xC3")).has_value());
  EXPECT_FALSE(doc.put(ObjId::root(), "\xC3", true).has_value());

  EXPECT_EQ(describe(doc), before);
  EXPECT_EQ(doc.heads(), heads);
}

TEST(Document, EachWriteIsOneChangeOutsideATransaction) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(doc.put(ObjId::root(), "a", true).has_value());
  ASSERT_TRUE(doc.put(ObjId::root(), "b", true).has_value());
  EXPECT_EQ(doc.changes().size(), 2u);
  ASSERT_EQ(doc.heads().size(), 1u);
  EXPECT_EQ(doc.heads()[0], doc.changes().back().hash);
  // An actor's sequence numbers start at 1, and the second change depends on the first alone,
  // which was the only head when it was made.
  const auto second = decode_change(doc.changes().back().bytes);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->seq, 2u);
  EXPECT_EQ(second->deps, std::vector<ChangeHash>{doc.changes().front().hash});
}

TEST(Document, NestedTransactionsMakeOneChange) {
  Document doc(doc_test::actor(1));
  {
    Transaction outer(doc);
    ASSERT_TRUE(doc.put(ObjId::root(), "a", true).has_value());
    {
      Transaction inner(doc);
      ASSERT_TRUE(doc.put(ObjId::root(), "b", true).has_value());
      // Committing the inner transaction closes just that level; its write becomes a change
      // together with the outer one's, at the outer commit.
      ASSERT_TRUE(inner.commit().has_value());
    }
    EXPECT_TRUE(doc.changes().empty());
    EXPECT_EQ(doc.get(ObjId::root(), "b"), Value{Scalar{true}});  // reads see open writes
    ASSERT_TRUE(outer.commit().has_value());
  }
  ASSERT_EQ(doc.changes().size(), 1u);
  EXPECT_EQ(decode_change(doc.changes()[0].bytes)->ops.size(), 2u);
}

TEST(Document, DeletingAnAbsentKeyMakesNoChange) {
  Document doc(doc_test::actor(1));
  // Success without a change keeps the history from growing through deletes that do nothing.
  ASSERT_TRUE(doc.delete_key(ObjId::root(), "absent").has_value());
  EXPECT_TRUE(doc.changes().empty());
  ASSERT_TRUE(doc.put(ObjId::root(), "k", true).has_value());
  ASSERT_TRUE(doc.delete_key(ObjId::root(), "k").has_value());
  EXPECT_FALSE(doc.get(ObjId::root(), "k").has_value());
  EXPECT_TRUE(doc.keys(ObjId::root()).empty());
}

TEST(Document, ChangesTheSinkRefusedAreOfferedAgainAheadOfTheNext) {
  Document doc(doc_test::actor(1));
  // Written before the sink is set, so it is history[0] and no batch contains it.
  ASSERT_TRUE(doc.put(ObjId::root(), "before", true).has_value());
  std::vector<std::vector<ChangeHash>> batches;
  bool refuse = true;
  doc.set_change_sink([&](std::span<const StoredChange> changes) -> std::expected<void, std::string> {
    std::vector<ChangeHash> batch;
    for (const StoredChange& change : changes) {
      batch.push_back(change.hash);
    }
    batches.push_back(batch);
    // exchange returns the old value and clears it, so only the first call is refused. The batch
    // is recorded before that, hence batches[0] holds the refused change.
    if (std::exchange(refuse, false)) {
      return std::unexpected(std::string("disk full"));
    }
    return {};
  });
  const auto refused = doc.put(ObjId::root(), "a", true);
  // The error reports the sink's failure, not a lost write, so repeating the put would write the
  // key a second time.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "disk full");
  EXPECT_EQ(doc.get(ObjId::root(), "a"), Value{Scalar{true}}) << "the write itself stands";
  ASSERT_TRUE(doc.put(ObjId::root(), "b", true).has_value());
  ASSERT_TRUE(doc.put(ObjId::root(), "c", true).has_value());
  const auto& history = doc.changes();
  ASSERT_EQ(batches.size(), 3u);
  // a is offered and refused; with b it is offered again, ahead of it, since b builds on it; c
  // goes alone, as nothing is left over.
  EXPECT_EQ(batches[0], (std::vector<ChangeHash>{history[1].hash}));
  EXPECT_EQ(batches[1], (std::vector<ChangeHash>{history[1].hash, history[2].hash}));
  EXPECT_EQ(batches[2], (std::vector<ChangeHash>{history[3].hash}));
}

TEST(Document, ActorIdIsReadableAsBytes) {
  Document doc(doc_test::actor(0x5A));
  ASSERT_EQ(doc.actor_bytes().size(), 16u);
  EXPECT_EQ(doc.actor_bytes()[0], 0x5A);
  // Object ids pair a number with an actor, so two documents sharing an actor could give different
  // objects the same id.
  EXPECT_NE(Document::with_random_actor().actor_id(), Document::with_random_actor().actor_id());
}

}  // namespace
}  // namespace varn_doc
