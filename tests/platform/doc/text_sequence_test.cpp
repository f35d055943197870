// The text sequence against a plain reference RGA (one entry per character, scanned from the
// start) under random inserts from several actors, long and single-character, at random
// anchors, random erases, and undo of the newest edits: enough runs and characters that the
// text is split into many blocks and indexed.
#include "platform/doc/text_sequence.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/base/utf8.hpp"

namespace varn_doc::detail {
namespace {

class ReferenceText {
 public:
  explicit ReferenceText(const IdOrder& order) : order_(order) {}

  bool insert(std::optional<Id> anchor, Id first, std::u32string_view text) {
    std::size_t at = 0;
    if (anchor) {
      const auto found = index_of(*anchor);
      if (!found) {
        return false;
      }
      at = *found + 1;
    }
    while (at < elements_.size() && order_.less(first, elements_[at].id)) {
      ++at;
    }
    std::vector<Element> added;
    for (std::size_t i = 0; i < text.size(); ++i) {
      added.push_back(Element{Id{first.counter + i, first.actor}, text[i], false});
    }
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    return true;
  }
  void set_deleted(const Id& id, bool deleted) { elements_[*index_of(id)].deleted = deleted; }
  // Undoing the newest insert: its characters are side by side again.
  void remove(const Id& first, std::size_t count) {
    const auto at = elements_.begin() + static_cast<std::ptrdiff_t>(*index_of(first));
    elements_.erase(at, at + static_cast<std::ptrdiff_t>(count));
  }

  std::size_t size() const { return elements_.size(); }
  Id id_at(std::size_t at) const { return elements_[at].id; }
  bool deleted_at(std::size_t at) const { return elements_[at].deleted; }
  std::u32string visible() const {
    std::u32string out;
    for (const Element& e : elements_) {
      if (!e.deleted) {
        out += e.c;
      }
    }
    return out;
  }
  std::vector<Id> visible_ids() const {
    std::vector<Id> out;
    for (const Element& e : elements_) {
      if (!e.deleted) {
        out.push_back(e.id);
      }
    }
    return out;
  }

 private:
  struct Element {
    Id id;
    char32_t c;
    bool deleted;
  };
  std::optional<std::size_t> index_of(const Id& id) const {
    for (std::size_t at = 0; at < elements_.size(); ++at) {
      if (elements_[at].id == id) {
        return at;
      }
    }
    return std::nullopt;
  }
  const IdOrder& order_;
  std::vector<Element> elements_;
};

void expect_same(const TextSequence& text, const ReferenceText& reference) {
  const std::u32string visible = reference.visible();
  ASSERT_EQ(text.visible_utf8(), varn_base::utf8::encode(visible));
  ASSERT_EQ(text.visible_length(), visible.size());
  ASSERT_EQ(text.visible_ids(0, visible.size() + 1), reference.visible_ids());
}

// One edit that can be undone: an insert, or an erase of a character that was visible.
struct Edit {
  bool insert;
  Id id;
  std::size_t count;
};

class RandomWriter {
 public:
  explicit RandomWriter(std::uint32_t seed) : random_(seed) {
    for (std::uint8_t i = 0; i < 4; ++i) {
      ActorId actor{};
      actor.fill(static_cast<std::uint8_t>(0x10 * (i + 1)));
      actors_.push_back(actor);
    }
  }
  const IdOrder& order() const { return order_; }

  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  // Ids grow per actor and interleave across actors as concurrent edits would; a few inserts
  // reuse a counter another actor already used.
  Id next_id(std::size_t length) {
    const auto actor = static_cast<std::uint32_t>(pick(actors_.size()));
    std::uint64_t counter = std::max(last_[actor] + 1, top_ > 8 ? top_ - pick(8) : 1);
    last_[actor] = counter + length - 1;
    top_ = std::max(top_, last_[actor]);
    return Id{counter, actor};
  }

  std::optional<Edit> edit(TextSequence& text, ReferenceText& reference) {
    if (reference.size() > 0 && pick(4) == 0) {
      const std::size_t at = pick(reference.size());
      if (reference.deleted_at(at)) {
        return std::nullopt;
      }
      const Id id = reference.id_at(at);
      EXPECT_TRUE(text.erase(id));
      reference.set_deleted(id, true);
      return Edit{false, id, 1};
    }
    const std::size_t length = pick(80) == 0 ? 3000 + pick(3000) : 1 + (pick(5) == 0 ? pick(6) : 0);
    std::u32string inserted;
    for (std::size_t i = 0; i < length; ++i) {
      inserted += static_cast<char32_t>(U'a' + pick(26));
    }
    std::optional<Id> anchor;
    if (reference.size() > 0 && pick(8) != 0) {
      anchor = reference.id_at(pick(reference.size()));
    }
    const Id first = next_id(length);
    EXPECT_TRUE(text.insert(anchor, first, inserted, order_));
    reference.insert(anchor, first, inserted);
    return Edit{true, first, length};
  }

 private:
  std::mt19937 random_;
  std::vector<ActorId> actors_;
  IdOrder order_{actors_};
  std::uint64_t last_[4] = {};
  std::uint64_t top_ = 0;
};

TEST(TextSequence, AgreesWithAReferenceOverManySmallAndLargeInserts) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomWriter writer(seed);
    TextSequence text;
    ReferenceText reference(writer.order());
    for (int step = 0; step < 1500; ++step) {
      writer.edit(text, reference);
      if (step < 200 || step % 50 == 0) {
        expect_same(text, reference);
        if (HasFatalFailure()) {
          FAIL() << "step " << step;
        }
      }
    }
    expect_same(text, reference);
    EXPECT_FALSE(text.insert(Id{1u << 30, 0}, Id{1u << 31, 0}, U"x", writer.order())) << "unknown anchor";
    EXPECT_FALSE(text.erase(Id{1u << 30, 0}));
  }
}

TEST(TextSequence, UndoingTheNewestEditsRestoresTheText) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomWriter writer(seed);
    TextSequence text;
    ReferenceText reference(writer.order());
    for (int round = 0; round < 30; ++round) {
      for (int step = 0; step < 20; ++step) {
        writer.edit(text, reference);  // kept
      }
      const std::u32string before = reference.visible();
      const std::vector<Id> ids_before = reference.visible_ids();
      std::vector<Edit> undone;
      for (int step = 0; step < 8; ++step) {
        if (const auto edit = writer.edit(text, reference)) {
          undone.push_back(*edit);
        }
      }
      for (auto it = undone.rbegin(); it != undone.rend(); ++it) {
        if (it->insert) {
          text.remove_inserted(it->id, it->count);
          reference.remove(it->id, it->count);
        } else {
          text.restore(it->id);
          reference.set_deleted(it->id, false);
        }
      }
      ASSERT_EQ(reference.visible(), before);
      ASSERT_EQ(reference.visible_ids(), ids_before);
      expect_same(text, reference);
      if (HasFatalFailure()) {
        FAIL() << "round " << round;
      }
    }
  }
}

// A text of two blocks, the second starting with the smallest counter there is; an insert at
// the start with that same counter belongs before or after that character by actor alone.
TEST(TextSequence, AnEqualCounterAtABlockEdgeIsOrderedByActor) {
  std::vector<ActorId> actors(3);
  actors[0].fill(0x10);  // low
  actors[1].fill(0x20);  // middle: wrote the second block
  actors[2].fill(0x30);  // high
  const IdOrder order(actors);
  for (const std::uint32_t actor : {0u, 2u}) {
    SCOPED_TRACE(actor == 0 ? "smaller actor" : "larger actor");
    TextSequence text;
    ReferenceText reference(order);
    const std::u32string second(3000, U'b'), first(3000, U'a');
    ASSERT_TRUE(text.insert(std::nullopt, Id{100, 1}, second, order));
    ASSERT_TRUE(text.insert(std::nullopt, Id{20000, 2}, first, order));  // larger: goes first
    ASSERT_TRUE(text.insert(std::nullopt, Id{100, actor}, U"X", order));
    reference.insert(std::nullopt, Id{100, 1}, second);
    reference.insert(std::nullopt, Id{20000, 2}, first);
    reference.insert(std::nullopt, Id{100, actor}, U"X");
    expect_same(text, reference);
    const std::size_t x_at = reference.visible().find(U'X');
    EXPECT_EQ(x_at, actor == 0 ? 6000u : 3000u);
  }
}

}  // namespace
}  // namespace varn_doc::detail
