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

bool has_connections_map(const varn_doc::Document& document) {
  return document.get(varn_doc::ObjId::root(), "connections").has_value();
}

TEST(Synchronise, StoredConnectionsWinOverTheSamples) {
  AppFixture stored;
  const auto kept = profile("kept", ConnectionKind::Ssh, "kept.example", 22);
  ASSERT_TRUE(doc::upsert_connection(stored.document, kept));

  AppFixture fixture(sample_connections(), sample_devices());
  std::swap(fixture.document, stored.document);
  fixture.app->synchronise(fixture.document);
  ASSERT_EQ(fixture.app->connections.size(), 1u);
  EXPECT_EQ(fixture.app->connections[0], kept);
  EXPECT_EQ(fixture.app->discovered_devices.size(), 4u);  // devices are not stored
  EXPECT_EQ(fixture.app->selected_connection, kept.id);
  EXPECT_TRUE(fixture.app->document_adopted);
  EXPECT_EQ(doc::load_connections(fixture.document).size(), 1u);
}

TEST(Synchronise, AnEmptyDocumentIsSeededOnceInListOrder) {
  AppFixture fixture(sample_connections(), sample_devices());
  const auto constructed = fixture.app->connections;
  fixture.app->synchronise(fixture.document);
  EXPECT_EQ(fixture.app->connections, constructed);
  auto stored = doc::load_connections(fixture.document);
  EXPECT_EQ(stored.size(), 8u);
  for (const auto& sample : constructed) {
    EXPECT_NE(std::ranges::find(stored, sample), stored.end()) << sample.name;
  }

  // A second launch against the same document adopts it and writes nothing.
  AppFixture second(sample_connections(), sample_devices());
  const auto heads = fixture.document.heads();
  second.app->synchronise(fixture.document);
  EXPECT_EQ(fixture.document.heads(), heads);
  EXPECT_EQ(second.app->connections, doc::load_connections(fixture.document));
}

TEST(Synchronise, NothingIsWrittenForAnEmptyList) {
  AppFixture fixture;
  fixture.app->synchronise(fixture.document);
  EXPECT_TRUE(fixture.app->document_adopted);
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
  EXPECT_EQ(fixture.app->connections, doc::load_connections(fixture.document));
  fixture.app->clear_redraw();
  fixture.app->selected_connection = b.id;
  fixture.app->synchronise(fixture.document);
  EXPECT_FALSE(fixture.app->needs_redraw());
  EXPECT_EQ(fixture.app->selected_connection, b.id);
}

TEST(Synchronise, AChangedDocumentReplacesTheListAndRepairsTheSelection) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  AppFixture fixture({a, b});
  fixture.app->synchronise(fixture.document);
  fixture.app->selected_connection = a.id;
  fixture.app->clear_redraw();

  ASSERT_TRUE(doc::delete_connection(fixture.document, a.id));
  fixture.app->synchronise(fixture.document);
  EXPECT_TRUE(fixture.app->needs_redraw());
  ASSERT_EQ(fixture.app->connections.size(), 1u);
  EXPECT_EQ(fixture.app->selected_connection, b.id);

  // An optimistic in-memory change that the document does not carry is undone.
  fixture.app->connections[0].name = "renamed in memory only";
  fixture.app->synchronise(fixture.document);
  EXPECT_EQ(fixture.app->connections[0].name, "b");
}

TEST(Synchronise, AMergedDeleteEndsTheSessionOfThatConnection) {
  auto shown = profile("shown", ConnectionKind::Vnc, "127.0.0.1", 5900);
  const auto other = profile("other", ConnectionKind::Vnc, "127.0.0.1", 5901);
  AppFixture fixture({shown, other});
  fixture.app->synchronise(fixture.document);

  // A second replica deletes the connection; its change is merged here.
  auto replica = varn_doc::Document::with_random_actor();
  ASSERT_TRUE(replica.merge(fixture.document).errors.empty());
  ASSERT_TRUE(doc::delete_connection(replica, shown.id));

  fixture.app->session = DisplayOnlySession{session::SessionStatus::connected()};
  fixture.app->session_connection = shown.id;
  fixture.app->page = page::Session{shown.id};
  const auto generation = fixture.app->session_generation;

  ASSERT_TRUE(fixture.document.merge(replica).errors.empty());
  fixture.app->synchronise(fixture.document);
  EXPECT_FALSE(fixture.app->session);
  EXPECT_FALSE(fixture.app->session_connection);
  EXPECT_EQ(fixture.app->session_generation, generation + 1);
  EXPECT_TRUE(std::holds_alternative<page::List>(fixture.app->page));
}

TEST(Synchronise, AChangeToAnotherConnectionKeepsTheSession) {
  const auto shown = profile("shown", ConnectionKind::Vnc, "127.0.0.1", 5900);
  const auto other = profile("other", ConnectionKind::Vnc, "127.0.0.1", 5901);
  AppFixture fixture({shown, other});
  fixture.app->synchronise(fixture.document);
  fixture.app->session = DisplayOnlySession{session::SessionStatus::connected()};
  fixture.app->session_connection = shown.id;
  ASSERT_TRUE(doc::delete_connection(fixture.document, other.id));
  fixture.app->synchronise(fixture.document);
  EXPECT_TRUE(fixture.app->session);
  EXPECT_EQ(fixture.app->session_connection, shown.id);
}

}  // namespace
}  // namespace remote::app
