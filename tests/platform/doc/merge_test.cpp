// Merging replicas: concurrent writes, deletes against writes, concurrent text edits, changes
// that arrive early, twice, or forged, and convergence over random interleavings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/document.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"

namespace varn_doc {
namespace {

using doc_test::actor;
using doc_test::describe;

// By the time b merges, a already holds what b had, so one call leaves two replicas with the same
// changes. Among three replicas a change may need several calls to reach the last.
void sync(Document& a, Document& b) {
  a.merge(b);
  b.merge(a);
}

Value string_value(const char* text) {
  return Value{Scalar{std::string(text)}};
}

TEST(Merge, ConcurrentWritesToOneKeyResolveToTheLargerOperationId) {
  // Same counter: the larger actor id wins, whichever replica merges first.
  Document low(actor(0x01)), high(actor(0x02));
  // Each write is its replica's first operation, so the ids are counter 1 of actor 0x01 and
  // counter 1 of actor 0x02. The counters tie and the actor decides, which makes "high" the winner
  // on both sides.
  ASSERT_TRUE(low.put(ObjId::root(), "k", std::string("low")).has_value());
  ASSERT_TRUE(high.put(ObjId::root(), "k", std::string("high")).has_value());
  sync(low, high);
  EXPECT_EQ(low.get(ObjId::root(), "k"), string_value("high"));
  EXPECT_EQ(high.get(ObjId::root(), "k"), string_value("high"));
  EXPECT_EQ(low.heads(), high.heads());
  EXPECT_EQ(low.heads().size(), 2u);

  // A larger counter wins over a larger actor.
  Document busy(actor(0x01)), idle(actor(0x02));
  // This write takes counter 1, so "k" gets counter 2 on busy against counter 1 on idle. Counters
  // are compared first: 2 beats 1 although 0x01 is the smaller actor.
  ASSERT_TRUE(busy.put(ObjId::root(), "other", true).has_value());
  ASSERT_TRUE(busy.put(ObjId::root(), "k", std::string("busy")).has_value());
  ASSERT_TRUE(idle.put(ObjId::root(), "k", std::string("idle")).has_value());
  sync(busy, idle);
  EXPECT_EQ(busy.get(ObjId::root(), "k"), string_value("busy"));
  EXPECT_EQ(idle.get(ObjId::root(), "k"), string_value("busy"));
}

TEST(Merge, EveryConcurrentValueIsReadableInTheSameOrderEverywhere) {
  // Three devices write one key at once; whatever the merge order, every replica lists the
  // values winner first, then by descending operation id, and a later write replaces them all.
  Document a(actor(0x01)), b(actor(0x02)), c(actor(0x03));
  ASSERT_TRUE(a.put(ObjId::root(), "warm-up", true).has_value());
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("a")).has_value());  // counter 2: wins
  ASSERT_TRUE(b.put(ObjId::root(), "k", std::string("b")).has_value());
  ASSERT_TRUE(c.put_object(ObjId::root(), "k", ObjType::Map).has_value());
  // Replica c meets the values in the order c, b, a, while a receives the other two in one merge,
  // so a list kept in arrival order would differ between replicas.
  c.merge(b);
  c.merge(a);
  a.merge(c);
  b.merge(a);
  // Descending ids put a (2, 0x01) first, then the map made by c (1, 0x03), then b (1, 0x02).
  const auto values = a.get_all(ObjId::root(), "k");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], string_value("a"));
  EXPECT_EQ(values[0], *a.get(ObjId::root(), "k"));
  ASSERT_TRUE(std::holds_alternative<ObjectRef>(values[1])) << "counter 1 of the largest actor";
  EXPECT_EQ(values[2], string_value("b"));
  EXPECT_EQ(b.get_all(ObjId::root(), "k"), values);
  EXPECT_EQ(c.get_all(ObjId::root(), "k"), values);
  EXPECT_TRUE(a.get_all(ObjId::root(), "absent").empty());
  EXPECT_EQ(a.get_all(ObjId::root(), "warm-up").size(), 1u);

  ASSERT_TRUE(b.put(ObjId::root(), "k", std::string("settled")).has_value());
  EXPECT_EQ(b.get_all(ObjId::root(), "k"), std::vector<Value>{string_value("settled")});
}

TEST(Merge, AWriteAfterSeeingTheConflictReplacesBothValues) {
  Document a(actor(0x01)), b(actor(0x02));
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("a")).has_value());
  ASSERT_TRUE(b.put(ObjId::root(), "k", std::string("b")).has_value());
  sync(a, b);
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("settled")).has_value());
  ASSERT_TRUE(a.delete_key(ObjId::root(), "k").has_value());
  sync(a, b);
  EXPECT_FALSE(b.get(ObjId::root(), "k").has_value());
}

TEST(Merge, ADeleteRemovesOnlyWhatItHadSeen) {
  Document a(actor(0x01)), b(actor(0x02));
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("first")).has_value());
  sync(a, b);
  // The delete covers the id of "first", the value a could see. The write on b gets a new id that
  // the delete does not cover, so it stays when the delete arrives.
  ASSERT_TRUE(a.delete_key(ObjId::root(), "k").has_value());
  ASSERT_TRUE(b.put(ObjId::root(), "k", std::string("concurrent")).has_value());
  sync(a, b);
  EXPECT_EQ(a.get(ObjId::root(), "k"), string_value("concurrent"));
  EXPECT_EQ(describe(a), describe(b));
}

// Three concurrent values; a delete that had seen two of them leaves the third, on every
// replica, whichever value each replica held first and whatever the map's size.
TEST(Merge, ADeleteThatSawSomeConcurrentValuesLeavesTheRest) {
  for (const int filler_keys : {0, 40}) {
    SCOPED_TRACE(std::to_string(filler_keys) + " other keys");
    Document a(actor(0x01)), b(actor(0x02)), c(actor(0x03));
    for (int i = 0; i < filler_keys; ++i) {
      ASSERT_TRUE(a.put(ObjId::root(), "filler " + std::to_string(i), true).has_value());
    }
    // Passing the fillers from a to b and on to c gives all three one starting state, so their
    // writes of "k" get equal counters: 1 without fillers, 41 with forty.
    sync(a, b);
    sync(b, c);
    sync(a, b);
    ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("a")).has_value());
    ASSERT_TRUE(b.put(ObjId::root(), "k", std::string("b")).has_value());
    ASSERT_TRUE(c.put(ObjId::root(), "k", std::string("c")).has_value());
    b.merge(c);  // b holds b and c
    c.merge(a);  // c holds c first, then a
    // The delete covers the values of b and c. Among them is the winner c, so once it is applied
    // the lowest value a becomes the visible one; a delete by key alone would have removed that as
    // well.
    ASSERT_TRUE(b.delete_key(ObjId::root(), "k").has_value());
    for (int round = 0; round < 2; ++round) {
      sync(a, b);
      sync(b, c);
    }
    for (const Document* replica : {&a, &b, &c}) {
      EXPECT_EQ(replica->get(ObjId::root(), "k"), string_value("a"));
      EXPECT_EQ(describe(*replica), describe(a));
    }
  }
}

TEST(Merge, ConcurrentInsertsAtOnePlaceBothSurviveInTheSameOrder) {
  Document a(actor(0x01)), b(actor(0x02));
  const auto text = a.put_object(ObjId::root(), "t", ObjType::Text);
  ASSERT_TRUE(a.splice_text(*text, 0, 0, "ac").has_value());
  sync(a, b);
  ASSERT_TRUE(a.splice_text(*text, 1, 0, "XX").has_value());
  ASSERT_TRUE(b.splice_text(*text, 1, 0, "yy").has_value());
  // Removes the "a" that both runs were inserted after. When XX reaches b, its left neighbour is
  // already deleted there, yet the run still needs a place before "c".
  ASSERT_TRUE(b.splice_text(*text, 0, 1, "").has_value());
  sync(a, b);
  EXPECT_EQ(a.text(*text), b.text(*text));
  const std::string merged = *a.text(*text);
  EXPECT_TRUE(merged == "yyXXc" || merged == "XXyyc") << merged;  // runs stay whole
}

TEST(Merge, ChangesWaitForTheirDependencies) {
  Document author(actor(0x01));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(author.put(ObjId::root(), "k" + std::to_string(i), std::int64_t{i}).has_value());
  }
  std::vector<std::vector<std::uint8_t>> reversed;
  for (auto it = author.changes().rbegin(); it != author.changes().rend(); ++it) {
    reversed.push_back(it->bytes);
  }
  Document reader(actor(0x02));
  const auto early = reader.apply_changes(std::span(reversed).first(4));
  EXPECT_EQ(early.applied, 0u);
  EXPECT_EQ(early.waiting, 4u);
  EXPECT_TRUE(reader.keys(ObjId::root()).empty());
  // The report also counts changes released by this call: k0 applies, then the four held ones
  // follow in turn, which gives 5 from a batch of one.
  const auto rest = reader.apply_changes(std::span(reversed).subspan(4));
  EXPECT_EQ(rest.applied, 5u);
  EXPECT_EQ(rest.waiting, 0u);
  EXPECT_EQ(describe(reader), describe(author));
  EXPECT_EQ(reader.heads(), author.heads());
}

TEST(Merge, DuplicatesAreCountedAndIgnored) {
  Document a(actor(0x01)), b(actor(0x02));
  ASSERT_TRUE(a.put(ObjId::root(), "k", true).has_value());
  std::vector<std::vector<std::uint8_t>> twice = {a.changes()[0].bytes, a.changes()[0].bytes};
  const auto report = b.apply_changes(twice);
  EXPECT_EQ(report.applied, 1u);
  EXPECT_EQ(report.duplicates, 1u);
  EXPECT_EQ(b.merge(a).duplicates, 1u);
  EXPECT_EQ(b.changes().size(), 1u);
}

TEST(Merge, ASecondChangeWithTheSameActorAndSequenceIsRefused) {
  // Two copies of one replica (a copied store file) both writing: the second history is refused
  // rather than mixing operation ids.
  Document original(actor(0x01)), copy(actor(0x01));
  ASSERT_TRUE(original.put(ObjId::root(), "k", std::string("original")).has_value());
  ASSERT_TRUE(copy.put(ObjId::root(), "k", std::string("copy")).has_value());
  // Both changes are sequence 1 of actor 0x01 with operation counter 1, but their values differ,
  // so this is no duplicate. Accepting it would give two values the same operation id.
  const auto report = original.merge(copy);
  EXPECT_EQ(report.applied, 0u);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("reuses a sequence number"), std::string::npos);
  EXPECT_EQ(original.get(ObjId::root(), "k"), string_value("original"));
}

TEST(Merge, UndecodableAndForgedChangesNeverBreakTheDocument) {
  Document doc(actor(0x01));
  ASSERT_TRUE(doc.put(ObjId::root(), "k", true).has_value());
  const std::string before = describe(doc);

  Change forged;  // operations on objects and text elements that do not exist
  forged.actor = actor(0x09);
  forged.seq = 1;
  forged.start_op = 1;
  // The targets do not fit the document: objects 77 and 5 do not exist, the text deletion aims at
  // the root map, and the key deletion names operation 40, so "k" must survive it.
  forged.ops = {PutScalar{OpRef{77, 0}, "x", true, {}}, InsertText{OpRef{5, 0}, OpRef{3, 0}, U"zz"},
                DeleteText{OpRef{0, 0}, {OpRef{1, 0}}}, DeleteKey{OpRef{0, 0}, "k", {OpRef{40, 0}}}};
  std::vector<std::vector<std::uint8_t>> incoming = {{1, 2, 3}, encode_change(forged)};
  const auto report = doc.apply_changes(incoming);
  // The forged change is well formed, so it counts as applied although its operations find nothing
  // to act on. The error belongs to the three-byte entry.
  EXPECT_EQ(report.applied, 1u);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("undecodable change"), std::string::npos);
  EXPECT_EQ(describe(doc), before);
}

// A change may only continue the operation counters of what it builds on. One that jumps
// ahead (near the largest counter, say) would leave this replica's next changes with counters
// the decoder refuses: applied and shown now, lost at the next start, with every change after.
TEST(Merge, AChangeThatJumpsItsCountersAheadIsRefusedAndLaterWritesSurvive) {
  struct Case {
    const char* name;
    std::uint64_t start_op;
    bool with_op;
  };
  // After "before" the largest counter is 1, so a change built on it may start at 2. The third
  // case starts at 3, the smallest jump there is.
  const Case cases[] = {
      {"at the largest counter, without operations", max_op_counter, false},
      {"half-way to the largest counter", max_op_counter / 2, true},
      {"one past the next counter", 3, true},  // the document's largest operation is 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document mine(actor(0x01));
    ASSERT_TRUE(mine.put(ObjId::root(), "before", true).has_value());
    Change forged;
    forged.actor = actor(0x09);
    forged.seq = 1;
    forged.start_op = c.start_op;
    // With the current heads as dependencies the change has nothing to wait for, so it is judged
    // in this call. A missing dependency would let it wait instead.
    forged.deps = mine.heads();
    // Without operations the change uses no counter, so the start value itself has to be checked,
    // not just operation ids.
    if (c.with_op) {
      forged.ops = {PutScalar{OpRef{}, "forged", true, {}}};
    }
    const std::vector<std::vector<std::uint8_t>> incoming = {encode_change(forged)};
    const auto report = mine.apply_changes(incoming);
    EXPECT_EQ(report.applied, 0u);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_NE(report.errors[0].find("past every operation it builds on"), std::string::npos)
        << report.errors[0];
    EXPECT_FALSE(mine.get(ObjId::root(), "forged").has_value());

    ASSERT_TRUE(mine.put(ObjId::root(), "after", true).has_value());
    // Merging the whole history into an empty document acts like a restart: an out-of-range
    // counter in "after" would surface here as an error.
    Document reopened(actor(0x01));
    const auto replayed = reopened.merge(mine);
    EXPECT_TRUE(replayed.errors.empty()) << replayed.errors.front();
    EXPECT_EQ(reopened.get(ObjId::root(), "after"), Value{Scalar{true}});
  }
  // The next counter itself is what an honest concurrent writer uses.
  Document mine(actor(0x01)), theirs(actor(0x02));
  ASSERT_TRUE(mine.put(ObjId::root(), "a", true).has_value());
  theirs.merge(mine);
  ASSERT_TRUE(theirs.put(ObjId::root(), "b", true).has_value());
  EXPECT_TRUE(mine.merge(theirs).errors.empty());
  EXPECT_EQ(mine.get(ObjId::root(), "b"), Value{Scalar{true}});
}

// Changes that list no dependencies but follow an earlier change of their actor wait for that
// change by its sequence number, however late and in whatever order they come.
TEST(Merge, ChangesWaitingOnlyForTheirActorsEarlierChangeApplyInOrder) {
  std::vector<std::vector<std::uint8_t>> newest_first;
  // seq is unsigned: the loop ends when it reaches 0, before a further decrement could wrap
  // around.
  for (std::uint64_t seq = 6; seq >= 1; --seq) {
    Change change;
    change.actor = actor(0x07);
    change.seq = seq;
    change.start_op = seq;
    // Each write replaces the previous one by naming its id, for example change 6 lists operation
    // 5; otherwise the six values would count as concurrent.
    change.ops = {PutScalar{OpRef{}, "k", std::int64_t(seq), {OpRef{seq - 1, 0}}}};
    if (seq == 1) {
      std::get<PutScalar>(change.ops[0]).pred.clear();
    }
    newest_first.push_back(encode_change(change));
  }
  Change fork;  // a second change 4 of the same actor
  fork.actor = actor(0x07);
  fork.seq = 4;
  fork.start_op = 4;
  fork.ops = {PutScalar{OpRef{}, "fork", true, {}}};
  // The batch becomes 6, fork, 5, 4, 3, 2, 1, seven entries, so the fork lies ahead of the other
  // change with number 4.
  newest_first.insert(newest_first.begin() + 1, encode_change(fork));

  Document doc(actor(0x01));
  const auto early = doc.apply_changes(std::span(newest_first).first(newest_first.size() - 1));
  EXPECT_EQ(early.applied, 0u);
  EXPECT_EQ(early.waiting, newest_first.size() - 1);
  const auto rest = doc.apply_changes(std::span(newest_first).last(1));
  // Change 1 releases the chain. Of the two changes numbered 4 one applies and the other is
  // refused, so seven entries give six applied and one error.
  EXPECT_EQ(rest.applied, 6u);
  EXPECT_EQ(rest.waiting, 0u);
  ASSERT_EQ(rest.errors.size(), 1u) << "the fork";
  EXPECT_NE(rest.errors[0].find("reuses a sequence number"), std::string::npos);
  EXPECT_EQ(doc.get(ObjId::root(), "k"), Value{Scalar{std::int64_t{6}}});
}

// ---- convergence over random histories

class RandomEditor {
 public:
  explicit RandomEditor(std::uint32_t seed) : random_(seed) {}

  // bound must be at least 1: for 0 the subtraction wraps and the result could be any index.
  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  std::string key() { return std::string(1, static_cast<char>('a' + pick(4))); }

  std::string text() {
    // Some pieces hold characters of two and four UTF-8 bytes, which byte positions could cut
    // apart. The empty one turns a splice into a pure deletion or into nothing at all.
    static const char* pieces[] = {"x", "yz", "\xC3\xA9", "\xF0\x9F\x98\x80", "", "long run"};
    return pieces[pick(std::size(pieces))];
  }

  // Picks 4 and 5 both reach the default, so about a third of the edits go to the shared text. A
  // failed assertion returns from this function only, so the caller checks for it.
  void edit(Document& doc, const ObjId& map, const ObjId& text_object) {
    switch (pick(6)) {
      case 0:
        ASSERT_TRUE(doc.put(map, key(), std::int64_t(pick(100))).has_value());
        break;
      case 1:
        ASSERT_TRUE(doc.put(ObjId::root(), key(), text()).has_value());
        break;
      case 2:
        ASSERT_TRUE(doc.delete_key(pick(2) ? map : ObjId::root(), key()).has_value());
        break;
      case 3:
        ASSERT_TRUE(doc.put_object(map, key(), pick(2) ? ObjType::Map : ObjType::Text).has_value());
        break;
      default: {
        const std::size_t length = *doc.text_length(text_object);
        // Both ranges include their upper end. With length 5, position is 0 to 5; at position 2 up
        // to 3 characters may go, at position 5 none, so the splice stays within the text.
        const std::size_t position = pick(length + 1);
        const std::size_t erase = pick(length - position + 1);
        ASSERT_TRUE(doc.splice_text(text_object, position, erase, text()).has_value());
      }
    }
  }

  // Delivers a random selection of the source's changes, shuffled, some twice.
  void deliver_some(const Document& from, Document& to) {
    // The bytes are copied before anything is applied, so from and to may be the same replica: its
    // change list is not read while it grows.
    std::vector<std::vector<std::uint8_t>> batch;
    for (const StoredChange& change : from.changes()) {
      if (pick(3) == 0) {
        batch.push_back(change.bytes);
        if (pick(4) == 0) {
          batch.push_back(change.bytes);
        }
      }
    }
    std::shuffle(batch.begin(), batch.end(), random_);
    const auto report = to.apply_changes(batch);
    ASSERT_TRUE(report.errors.empty()) << report.errors.front();
  }

 private:
  std::mt19937 random_;
};

TEST(Merge, ThreeReplicasConvergeOverRandomInterleavings) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomEditor editor(seed);
    std::vector<Document> replicas;
    for (std::uint8_t i = 1; i <= 3; ++i) {
      replicas.emplace_back(actor(i));
    }
    // These keys lie outside "a" to "d", so no random edit overwrites the two shared objects. They
    // exist before the copies, so their ids are valid on each replica.
    const auto map = replicas[0].put_object(ObjId::root(), "shared", ObjType::Map);
    const auto text = replicas[0].put_object(ObjId::root(), "name", ObjType::Text);
    ASSERT_TRUE(map && text);
    replicas[1].merge(replicas[0]);
    replicas[2].merge(replicas[0]);

    for (int step = 0; step < 60; ++step) {
      Document& here = replicas[editor.pick(3)];
      if (editor.pick(4) == 0) {
        editor.deliver_some(replicas[editor.pick(3)], here);
      } else {
        editor.edit(here, *map, *text);
      }
      if (HasFatalFailure()) {
        return;
      }
    }
    for (int round = 0; round < 2; ++round) {
      for (Document& to : replicas) {
        for (const Document& from : replicas) {
          to.merge(from);
        }
      }
    }
    for (const Document& replica : replicas) {
      EXPECT_EQ(replica.waiting_count(), 0u);
      EXPECT_EQ(describe(replica), describe(replicas[0]));
      EXPECT_EQ(replica.heads(), replicas[0].heads());
    }
  }
}

}  // namespace
}  // namespace varn_doc
