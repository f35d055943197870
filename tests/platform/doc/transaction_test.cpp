// Transactions: the writes of one transaction become one change or none. Rolled-back writes of
// every kind leave the document exactly as it was (and as a replay of its history builds it),
// an inner rollback takes the whole transaction with it, and a change the decoder would refuse
// is undone instead of committed.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/document.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"

namespace varn_doc {
namespace {

using doc_test::actor;
using doc_test::describe;

// Random writes of every kind into a few keys, a nested map and a text, so that the writes of
// a transaction overwrite, delete and anchor on each other and on concurrent values.
class RandomWriter {
 public:
  explicit RandomWriter(std::uint32_t seed) : random_(seed) {}

  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }
  std::string key() { return std::string(1, static_cast<char>('a' + pick(4))); }

  void write(Document& doc, const ObjId& map, const ObjId& text) {
    switch (pick(6)) {
      case 0:
        ASSERT_TRUE(doc.put(pick(2) ? map : ObjId::root(), key(), std::int64_t(pick(100))).has_value());
        break;
      case 1:
        ASSERT_TRUE(doc.put(map, key(), std::string(pick(2) ? "short" : "a string too long to hold inline"))
                        .has_value());
        break;
      case 2:
        ASSERT_TRUE(doc.delete_key(pick(2) ? map : ObjId::root(), key()).has_value());
        break;
      case 3: {
        const bool is_map = pick(2) == 0;
        const auto created = doc.put_object(map, key(), is_map ? ObjType::Map : ObjType::Text);
        ASSERT_TRUE(created.has_value());
        if (is_map) {
          ASSERT_TRUE(doc.put(*created, "inner", true).has_value());
        } else {
          ASSERT_TRUE(doc.splice_text(*created, 0, 0, "new text").has_value());
        }
        break;
      }
      default: {
        const std::size_t length = *doc.text_length(text);
        const std::size_t position = pick(length + 1);
        const std::size_t erase = pick(std::min<std::size_t>(length - position, 3) + 1);
        ASSERT_TRUE(doc.splice_text(text, position, erase, pick(3) ? "xy" : "").has_value());
      }
    }
  }

 private:
  std::mt19937 random_;
};

TEST(Transaction, RolledBackWritesOfEveryKindLeaveNoTrace) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomWriter writer(seed);
    Document doc(actor(1)), other(actor(2));
    const auto map = doc.put_object(ObjId::root(), "m", ObjType::Map);
    const auto text = doc.put_object(ObjId::root(), "t", ObjType::Text);
    ASSERT_TRUE(map && text);
    ASSERT_TRUE(doc.splice_text(*text, 0, 0, "hello").has_value());
    other.merge(doc);
    for (int round = 0; round < 40; ++round) {
      if (writer.pick(5) == 0) {
        // Concurrent values of the same keys, so that undoing a write must bring back several.
        writer.write(other, *map, *text);
        doc.merge(other);
        other.merge(doc);
      }
      const std::string before = describe(doc);
      const auto heads = doc.heads();
      const std::size_t changes = doc.changes().size();
      const bool keep = writer.pick(2) == 0;
      {
        Transaction transaction(doc);
        for (std::size_t n = 1 + writer.pick(6); n > 0; --n) {
          writer.write(doc, *map, *text);
        }
        if (keep) {
          ASSERT_TRUE(transaction.commit().has_value());
        } else if (writer.pick(2) == 0) {
          transaction.rollback();
        }  // else it simply ends without a commit
      }
      if (HasFatalFailure()) {
        return;
      }
      if (!keep) {
        ASSERT_EQ(describe(doc), before) << "round " << round;
        ASSERT_EQ(doc.heads(), heads);
        ASSERT_EQ(doc.changes().size(), changes);
      }
    }
    // What the document holds is what its committed history builds, on another replica too.
    Document replay(actor(3));
    const auto report = replay.merge(doc);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(describe(replay), describe(doc));
    other.merge(doc);
    EXPECT_EQ(describe(other), describe(doc));
  }
}

TEST(Transaction, AnInnerRollbackUndoesTheWholeTransaction) {
  Document doc(actor(1));
  ASSERT_TRUE(doc.put(ObjId::root(), "kept", true).has_value());
  const std::string before = describe(doc);
  {
    Transaction outer(doc);
    ASSERT_TRUE(doc.put(ObjId::root(), "a", true).has_value());
    {
      Transaction inner(doc);
      ASSERT_TRUE(doc.put(ObjId::root(), "b", true).has_value());
    }  // no commit: a failure inside
    ASSERT_TRUE(doc.put(ObjId::root(), "c", true).has_value());
    const auto committed = outer.commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_NE(committed.error().find("rolled back"), std::string::npos) << committed.error();
  }
  EXPECT_EQ(describe(doc), before);
  EXPECT_EQ(doc.changes().size(), 1u);

  Transaction next(doc);
  ASSERT_TRUE(doc.put(ObjId::root(), "next", true).has_value());
  ASSERT_TRUE(next.commit().has_value()) << "a new transaction starts clean";
  EXPECT_EQ(doc.get(ObjId::root(), "next"), Value{Scalar{true}});
}

// Another replica's writes to `count` root keys, each by an actor of its own.
std::vector<std::vector<std::uint8_t>> keys_by_many_actors(std::uint32_t count) {
  std::vector<std::vector<std::uint8_t>> changes;
  for (std::uint32_t n = 0; n < count; ++n) {
    Change change;
    change.actor = actor(0x40);
    for (int i = 0; i < 4; ++i) {
      change.actor[12 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    change.seq = 1;
    change.start_op = 1;
    change.ops = {PutScalar{OpRef{}, "k" + std::to_string(n), true, {}}};
    changes.push_back(encode_change(change));
  }
  return changes;
}

// A change that no replica, this one included, would ever read back must not be committed:
// it would be refused at the next start and take every later change with it.
TEST(Transaction, ChangesTheDecoderWouldRefuseAreUndoneNotCommitted) {
  const auto many_actors = keys_by_many_actors(max_other_actors + 1);
  struct Case {
    const char* name;
    std::function<void(Document&)> prepare;
    std::function<std::expected<void, std::string>(Document&)> write;
    const char* error_part;
  };
  const Case cases[] = {
      {"a value past the change size", [](Document&) {},
       [](Document& doc) { return doc.put(ObjId::root(), "big", std::string(max_change_bytes, 'x')); },
       "larger than 16 MiB"},
      {"a small write and then a value past the change size", [](Document&) {},
       [](Document& doc) -> std::expected<void, std::string> {
         Transaction transaction(doc);
         if (auto put = doc.put(ObjId::root(), "small", true); !put) {
           return put;
         }
         if (auto put = doc.put(ObjId::root(), "big", std::string(max_change_bytes, 'x')); !put) {
           return put;
         }
         return transaction.commit();
       },
       "larger than 16 MiB"},
      {"deleting keys written by more actors than a change may name",
       [&](Document& doc) { ASSERT_EQ(doc.apply_changes(many_actors).applied, many_actors.size()); },
       [](Document& doc) -> std::expected<void, std::string> {
         Transaction transaction(doc);
         for (std::uint32_t n = 0; n <= max_other_actors; ++n) {
           if (auto deleted = doc.delete_key(ObjId::root(), "k" + std::to_string(n)); !deleted) {
             return deleted;
           }
         }
         return transaction.commit();
       },
       "other actors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc(actor(1));
    ASSERT_TRUE(doc.put(ObjId::root(), "before", true).has_value());
    c.prepare(doc);
    const std::string before = describe(doc);
    const std::size_t changes = doc.changes().size();

    const auto written = c.write(doc);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find(c.error_part), std::string::npos) << written.error();
    EXPECT_EQ(describe(doc), before);
    EXPECT_EQ(doc.changes().size(), changes);

    ASSERT_TRUE(doc.put(ObjId::root(), "after", true).has_value());
    Document replay(actor(1));
    const auto report = replay.merge(doc);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(describe(replay), describe(doc));
  }
}

}  // namespace
}  // namespace varn_doc
