// The in-memory list following the shared document: the first-start rules, quiet
// resynchronisation, selection repair and the session of a connection that vanished.
#include <gtest/gtest.h>

#include "remote/app/sample_set.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::AppFixture;
using testing::profile;

// Checks how synchronise() brings the application's in-memory list in line with the shared
// document. On the first call a document with rows replaces the list, while an empty one is seeded
// from it; after that the document decides. Tests change the document directly or by a merge, call
// synchronise() again, and look at the list, the selection, the redraw flag and the session. The
// helper here looks for the raw root key, because loading connections would give an empty list
// both for an empty map and for none at all.
bool has_connections_map(const varn_doc::Document& document) {
  return document.get(varn_doc::ObjId::root(), "connections").has_value();
}

TEST(Synchronise, StoredConnectionsWinOverTheSamples) {
  AppFixture stored;
  const auto kept = profile("kept", ConnectionKind::Ssh, "kept.example", 22);
  ASSERT_TRUE(doc::upsert_connection(stored.document, kept));

  AppFixture fixture(sample_connections(), sample_devices());
  // The stored document has to be in place before the first synchronise, since that call decides
  // between adopting and seeding.
  std::swap(fixture.document, stored.document);
  fixture.app->synchronise(fixture.document);
  ASSERT_EQ(fixture.app->state().connections.size(), 1u);
  EXPECT_EQ(fixture.app->state().connections[0], kept);
  EXPECT_EQ(fixture.app->state().devices.size(), 4u);  // devices are not stored
  EXPECT_EQ(fixture.app->state().selected_connection, kept.id);
  EXPECT_TRUE(fixture.app->state().document_adopted);
  // Still one row: the samples this application started with were not added to the document.
  EXPECT_EQ(doc::load_connections(fixture.document).size(), 1u);
}

TEST(Synchronise, AnEmptyDocumentIsSeededOnceInListOrder) {
  AppFixture fixture(sample_connections(), sample_devices());
  // Copied before the call, so the comparison below shows that seeding leaves the visible list and
  // its order alone.
  const auto constructed = fixture.app->state().connections;
  fixture.app->synchronise(fixture.document);
  EXPECT_EQ(fixture.app->state().connections, constructed);
  auto stored = doc::load_connections(fixture.document);
  EXPECT_EQ(stored.size(), 8u);
  for (const auto& sample : constructed) {
    // Only membership is compared, because the document need not return the rows in the order they
    // were seeded.
    EXPECT_NE(std::ranges::find(stored, sample), stored.end()) << sample.name;
  }

  // A second launch against the same document adopts it and writes nothing.
  AppFixture second(sample_connections(), sample_devices());
  // Heads name the latest changes in a document, so equal heads before and after mean that nothing
  // was written, not even a change with the same values.
  const auto heads = fixture.document.heads();
  second.app->synchronise(fixture.document);
  EXPECT_EQ(fixture.document.heads(), heads);
  EXPECT_EQ(second.app->state().connections, doc::load_connections(fixture.document));
}

TEST(Synchronise, NothingIsWrittenForAnEmptyList) {
  AppFixture fixture;
  fixture.app->synchronise(fixture.document);
  EXPECT_TRUE(fixture.app->state().document_adopted);
  // No heads means the document has no change at all, which is stricter than having no
  // connections.
  EXPECT_TRUE(fixture.document.heads().empty());
  EXPECT_FALSE(has_connections_map(fixture.document));
}

TEST(Synchronise, TheSameListBackLeavesSelectionAndRedrawAlone) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  AppFixture fixture({a, b});
  fixture.app->synchronise(fixture.document);  // seeds
  // The toolkit calls again after the seeding commit; the document lists keys in id order.
  fixture.app->synchronise(fixture.document);
  EXPECT_EQ(fixture.app->state().connections, doc::load_connections(fixture.document));
  // Cleared after the reordering above, so a redraw flag seen later can only come from the calls
  // that follow.
  fixture.app->clear_redraw();
  // Set by hand, so a call that reset the selection would be noticed.
  fixture.app->arrange().selected_connection = b.id;
  fixture.app->synchronise(fixture.document);
  EXPECT_FALSE(fixture.app->needs_redraw());
  EXPECT_EQ(fixture.app->state().selected_connection, b.id);
}

TEST(Synchronise, AChangedDocumentReplacesTheListAndRepairsTheSelection) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  AppFixture fixture({a, b});
  fixture.app->synchronise(fixture.document);
  // The row about to be deleted is selected, which forces the repair; with b selected nothing
  // would need to move.
  fixture.app->arrange().selected_connection = a.id;
  fixture.app->clear_redraw();

  ASSERT_TRUE(doc::delete_connection(fixture.document, a.id));
  fixture.app->synchronise(fixture.document);
  EXPECT_TRUE(fixture.app->needs_redraw());
  ASSERT_EQ(fixture.app->state().connections.size(), 1u);
  EXPECT_EQ(fixture.app->state().selected_connection, b.id);

  // An optimistic in-memory change that the document does not carry is undone.
  fixture.app->arrange().connections[0].name = "renamed in memory only";
  fixture.app->synchronise(fixture.document);
  // The name returns to b although the document has not changed since the last call, so the
  // comparison must be with the list in memory and not with the document's earlier state.
  EXPECT_EQ(fixture.app->state().connections[0].name, "b");
}

TEST(Synchronise, AMergedDeleteEndsTheSessionOfThatConnection) {
  auto shown = profile("shown", ConnectionKind::Vnc, "127.0.0.1", 5900);
  const auto other = profile("other", ConnectionKind::Vnc, "127.0.0.1", 5901);
  AppFixture fixture({shown, other});
  fixture.app->synchronise(fixture.document);

  // A second replica deletes the connection; its change is merged here.
  auto replica = varn_doc::Document::with_random_actor();
  // The replica must share the history first; otherwise it would hold no such connection to
  // delete.
  ASSERT_TRUE(replica.merge(fixture.document).errors.empty());
  ASSERT_TRUE(doc::delete_connection(replica, shown.id));

  fixture.app->show_session(shown.id, DisplayOnlySession{session::SessionStatus::connected()});
  // Read after the session is shown, as the base for the check on the key below.
  const auto generation = fixture.app->state().sessions.last_key.value;

  ASSERT_TRUE(fixture.document.merge(replica).errors.empty());
  fixture.app->synchronise(fixture.document);
  EXPECT_FALSE(fixture.app->active_session());
  EXPECT_FALSE(fixture.app->state().sessions.active_connection());
  // Ending the session uses up one more key, so the last key no longer equals the one from before
  // the merge.
  EXPECT_EQ(fixture.app->state().sessions.last_key.value, generation + 1);
  EXPECT_TRUE(std::holds_alternative<page::List>(fixture.app->state().page));
}

TEST(Synchronise, AChangeToAnotherConnectionKeepsTheSession) {
  const auto shown = profile("shown", ConnectionKind::Vnc, "127.0.0.1", 5900);
  const auto other = profile("other", ConnectionKind::Vnc, "127.0.0.1", 5901);
  AppFixture fixture({shown, other});
  fixture.app->synchronise(fixture.document);
  fixture.app->show_session(shown.id, DisplayOnlySession{session::SessionStatus::connected()});
  // The row that goes is not the one on show, so the list shrinks while the session and its key
  // holder stay.
  ASSERT_TRUE(doc::delete_connection(fixture.document, other.id));
  fixture.app->synchronise(fixture.document);
  EXPECT_TRUE(fixture.app->active_session());
  EXPECT_EQ(fixture.app->state().sessions.active_connection(), shown.id);
}

}  // namespace
}  // namespace remote::app
