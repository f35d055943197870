/*
 * Drives splice_text_diffed on real documents and checks the size of the recorded change as well
 * as the resulting text. Each test puts a Text object under the root and hands over a whole new
 * text, usually after seeding the old one with splice_text. Counting deleted and inserted elements
 * matters because replacing the whole text would give the right string too. An unchanged text, a
 * merge of two actors' edits and refused input are covered as well.
 */
#include "platform/ui/doc/splice_text_diffed.hpp"

#include <gtest/gtest.h>

#include "platform/doc/change_codec.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"

namespace varn_ui::doc {
namespace {

using varn_doc::Document;
using varn_doc::ObjId;
using varn_doc::ObjType;

// Counts are per character, not per byte: "\xC3\xA9" is two bytes but one deletion. The two emoji
// share their first three bytes, yet the swap must be one whole deletion and one whole insertion.
struct DiffCase {
  const char* before;
  const char* after;
  std::size_t deleted;   // characters the change tombstones
  std::size_t inserted;  // characters the change inserts
};

TEST(SpliceTextDiffed, TouchesOnlyTheDifferingMiddle) {
  // "Build box" to "New build box" keeps the ending "uild box", so "B" goes and the five
  // characters "New b" come in. In "aaa" to "aa" the common start and end overlap; the same
  // character must not be kept twice, which leaves exactly one deletion.
  const DiffCase cases[] = {
      {"", "Build box", 0, 9},
      {"Build box", "", 9, 0},
      {"Build box", "Build box 2", 0, 2},
      {"Build box", "New build box", 1, 5},
      {"Build box", "Build fox", 1, 1},
      {"aaa", "aa", 1, 0},
      {"abcabc", "abc", 3, 0},
      {"caf\xC3\xA9", "cafe", 1, 1},
      {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x83 smile", 1, 1},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    Document doc(doc_test::actor(1));
    const auto text = doc.put_object(ObjId::root(), "name", ObjType::Text);
    ASSERT_TRUE(doc.splice_text(*text, 0, 0, c.before).has_value());
    // Seeding has recorded changes of its own, so only those from this index on belong to the
    // diffed splice.
    const std::size_t changes_before = doc.changes().size();
    ASSERT_TRUE(splice_text_diffed(doc, *text, c.after).has_value());
    EXPECT_EQ(doc.text(*text), c.after);

    std::size_t deleted = 0, inserted = 0;
    for (std::size_t i = changes_before; i < doc.changes().size(); ++i) {
      const auto change = varn_doc::decode_change(doc.changes()[i].bytes);
      ASSERT_TRUE(change.has_value());
      for (const auto& op : change->ops) {
        if (const auto* erase = std::get_if<varn_doc::DeleteText>(&op))
          deleted += erase->elements.size();
        if (const auto* insert = std::get_if<varn_doc::InsertText>(&op))
          inserted += insert->text.size();
      }
    }
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(inserted, c.inserted);
  }
}

TEST(SpliceTextDiffed, SameTextMakesNoChange) {
  Document doc(doc_test::actor(1));
  const auto text = doc.put_object(ObjId::root(), "name", ObjType::Text);
  ASSERT_TRUE(doc.splice_text(*text, 0, 0, "same").has_value());
  // A new change would move the heads, so equal heads prove that none was recorded, not even an
  // empty one.
  const auto heads = doc.heads();
  ASSERT_TRUE(splice_text_diffed(doc, *text, "same").has_value());
  EXPECT_EQ(doc.heads(), heads);
}

TEST(SpliceTextDiffed, KeptCharactersLetAConcurrentEditMerge) {
  Document a(doc_test::actor(1)), b(doc_test::actor(2));
  const auto text = a.put_object(ObjId::root(), "name", ObjType::Text);
  ASSERT_TRUE(a.splice_text(*text, 0, 0, "Build box").has_value());
  b.merge(a);
  // One side only appends " 2" and the other only puts "Old " in front, so both still share the
  // nine original characters. Had both deleted and retyped everything, the merged text would hold
  // the words twice.
  ASSERT_TRUE(splice_text_diffed(a, *text, "Build box 2").has_value());
  ASSERT_TRUE(splice_text_diffed(b, *text, "Old Build box").has_value());
  a.merge(b);
  b.merge(a);
  EXPECT_EQ(a.text(*text), "Old Build box 2");
  EXPECT_EQ(b.text(*text), "Old Build box 2");
}

TEST(SpliceTextDiffed, RefusesWhatIsNotTextOrNotUtf8) {
  Document doc(doc_test::actor(1));
  const auto text = doc.put_object(ObjId::root(), "name", ObjType::Text);
  EXPECT_FALSE(splice_text_diffed(doc, ObjId::root(), "x").has_value());
  // \xC3 opens a two-byte sequence and "(" cannot continue it, so the input is refused before the
  // text changes.
  EXPECT_FALSE(splice_text_diffed(doc, *text, "\xC3(").has_value());
  EXPECT_EQ(doc.text(*text), "");
}

}  // namespace
}  // namespace varn_ui::doc
