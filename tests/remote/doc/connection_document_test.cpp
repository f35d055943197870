/*
 * Checks how connection profiles are stored in a mergeable document and what survives when two
 * copies are edited apart. Profiles sit in a map under the root key "connections", keyed by id
 * text, with the name as a text object and the other fields as scalars. Upsert, rename, favourite
 * and delete write to that map, and load_connections turns it back into profiles with defaults for
 * what it can't read. The merge tests edit two documents separately, exchange their changes and
 * expect the same list on both. When both documents created the map on their own, both maps remain
 * and are read and edited together.
 */
#include "remote/doc/connection_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/store.hpp"
#include "tests/platform/doc/doc_snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::doc {
namespace {

using varn_doc::Document;
using varn_doc::ObjId;
using varn_doc::ObjType;
using varn_doc::Scalar;

// This id sorts before desktop_id as text, 0b against 7d, so lists holding both have the build box
// first.
const varn_base::Uuid build_box_id = *varn_base::Uuid::parse("0b8f4a52-8d39-4c3a-9f7e-2d1c5b6a7e10");
const varn_base::Uuid desktop_id = *varn_base::Uuid::parse("7d2e9c41-5a6b-4f8d-b3c2-1e0f9a8b7c6d");

// The favourite flag starts as true and no field is empty, so a field that was lost and read back
// as its default would mostly show up in a comparison.
ConnectionProfile build_box() {
  return {build_box_id, "Build box",         "build.example.net",   2222,
          "ci",         ConnectionKind::Ssh, AuthMethod::PublicKey, "Work",
          true,         "12m ago",           Presence::Online};
}

// The counterpart of build_box: empty user and group, not a favourite, and a different kind and
// authentication method.
ConnectionProfile desktop() {
  return {desktop_id, "Desktop", "10.0.0.5",       5901, "", ConnectionKind::Vnc, AuthMethod::Password, "",
          false,      "Never",   Presence::Offline};
}

// A document whose connection entry for `id` is written field by field, for shapes that
// upsert_connection never writes.
struct RawEntry {
  Document doc{doc_test::actor(9)};
  ObjId entry;

  // connections_map creates the map when the document has none, so the entry can be put straight
  // into it. The new entry is empty until put is called.
  explicit RawEntry(const varn_base::Uuid& id = build_box_id) {
    const auto connections = connections_map(doc);
    entry = *doc.put_object(*connections, id.to_string(), ObjType::Map);
  }
  // A second put to the same key replaces the first value, which the tests use to change a field's
  // type.
  void put(const char* key, Scalar value) { EXPECT_TRUE(doc.put(entry, key, std::move(value)).has_value()); }

  // An entry for `id` with only a name, straight into `map`.
  static void write_into(Document& doc, const ObjId& map, const varn_base::Uuid& id, std::string_view name) {
    const auto entry = doc.put_object(map, id.to_string(), ObjType::Map);
    ASSERT_TRUE(entry.has_value());
    const auto text = doc.put_object(*entry, "name", ObjType::Text);
    ASSERT_TRUE(text.has_value());
    // Inserts at position 0 and deletes nothing, as the text object has just been created and is
    // empty.
    ASSERT_TRUE(doc.splice_text(*text, 0, 0, name).has_value());
  }
};

TEST(ConnectionDocument, UpsertedProfilesLoadBackFieldForField) {
  Document doc(doc_test::actor(1));
  // Covers what build_box does not: port 0, an empty user, a Varn device and unknown presence must
  // come back as stored, not be mistaken for missing.
  ConnectionProfile device{desktop_id,
                           "Lab device",
                           "ABCD",
                           0,
                           "",
                           ConnectionKind::Varn,
                           AuthMethod::DeviceIdentity,
                           "Lab",
                           false,
                           "just now",
                           Presence::Unknown};
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  ASSERT_TRUE(upsert_connection(doc, device).has_value());
  EXPECT_EQ(load_connections(doc), (std::vector<ConnectionProfile>{build_box(), device}));  // by id text
  EXPECT_EQ(doc.changes().size(), 2u) << "one change per upsert";

  ConnectionProfile edited = build_box();
  edited.name = "Build box 2";
  edited.port = 22;
  edited.kind = ConnectionKind::Rdp;
  edited.auth = AuthMethod::Password;
  ASSERT_TRUE(upsert_connection(doc, edited).has_value());
  // The edited profile keeps its id, so it overwrites the stored entry and keeps its place at the
  // front of the list.
  EXPECT_EQ(load_connections(doc)[0], edited);
}

// Reads the raw values instead of using load_connections, because a writer and a reader that were
// wrong in the same way would still agree with each other. Documents are exchanged between
// devices, so the stored form itself matters.
TEST(ConnectionDocument, StoredShapesAreWrittenAsTheSchemaSays) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  const auto connections = std::get<varn_doc::ObjectRef>(*doc.get(ObjId::root(), "connections"));
  const auto entry = std::get<varn_doc::ObjectRef>(*doc.get(connections.id, build_box_id.to_string()));
  EXPECT_EQ(entry.type, ObjType::Map);
  EXPECT_EQ(std::get<varn_doc::ObjectRef>(*doc.get(entry.id, "name")).type, ObjType::Text);
  // The comparison includes the scalar's type: the port must be a signed 64-bit integer, not
  // merely a number equal to 2222.
  EXPECT_EQ(doc.get(entry.id, "port"), (varn_doc::Value{Scalar{std::int64_t{2222}}}));
  EXPECT_EQ(doc.get(entry.id, "kind"), (varn_doc::Value{Scalar{std::string("SSH")}}));
  EXPECT_EQ(doc.get(entry.id, "auth"), (varn_doc::Value{Scalar{std::string("Public key")}}));
  EXPECT_EQ(doc.get(entry.id, "presence"), (varn_doc::Value{Scalar{std::string("online")}}));
  EXPECT_EQ(doc.get(entry.id, "favorite"), (varn_doc::Value{Scalar{true}}));
  // The full list shows that nothing else is written. The id is not among the fields, since it is
  // the key of the entry itself.
  EXPECT_EQ(doc.keys(entry.id), (std::vector<std::string>{"auth", "favorite", "group", "host", "kind",
                                                          "last_used", "name", "port", "presence", "user"}));
}

TEST(ConnectionDocument, PortsAreReadFromAnyNumberAsTheirLow16Bits) {
  struct Case {
    const char* name;
    // An empty optional means that the port key is never written, which differs from storing a
    // null. Both read as 0.
    std::optional<Scalar> stored;
    std::uint16_t port;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Integers keep their low 16 bits: 70000 - 65536 = 4464, 65537 gives 1, and -1 has all bits set,
  // so it gives 65535. Floats first lose their fraction toward zero, so 70000.5 also ends at 4464.
  // The huge floats give 65535 and 0, the low 16 bits of the largest and smallest signed 64-bit
  // integers. Values that are not numbers give 0.
  const Case cases[] = {
      {"signed", Scalar{std::int64_t{22}}, 22},
      {"past 16 bits", Scalar{std::int64_t{70000}}, 4464},
      {"negative", Scalar{std::int64_t{-1}}, 65535},
      {"unsigned", Scalar{std::uint64_t{70000}}, 4464},
      {"float toward zero", Scalar{22.9}, 22},
      {"negative float toward zero", Scalar{-0.9}, 0},
      {"float past 16 bits", Scalar{70000.5}, 4464},
      {"huge float saturates", Scalar{1e30}, 65535},
      {"huge negative float saturates", Scalar{-1e30}, 0},
      {"not a number", Scalar{nan}, 0},
      {"counter", Scalar{varn_doc::Counter{5900}}, 5900},
      {"timestamp", Scalar{varn_doc::Timestamp{65537}}, 1},
      {"string", Scalar{std::string("22")}, 0},
      {"boolean", Scalar{true}, 0},
      {"null", Scalar{varn_doc::Null{}}, 0},
      {"absent", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawEntry raw;
    if (c.stored) {
      raw.put("port", *c.stored);
    }
    const auto loaded = load_connections(raw.doc);
    // A port that can't be read costs just that field; the connection is still listed.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].port, c.port);
  }
}

TEST(ConnectionDocument, UnknownOrMistypedFieldsReadAsDefaults) {
  RawEntry raw;
  raw.put("kind", std::string("vnc"));  // case-sensitive: not VNC
  raw.put("auth", std::string("public key"));
  raw.put("presence", std::string("Online"));
  raw.put("host", std::int64_t{5});
  raw.put("favorite", std::string("true"));
  // The name is expected to be a text object, so even a plain string there reads as empty.
  raw.put("name", std::string("a string, not a text object"));
  const auto loaded = load_connections(raw.doc);
  ASSERT_EQ(loaded.size(), 1u);
  // The defaults for everything unreadable: SSH, password, unknown presence, port 0, not a
  // favourite and empty strings. The id still loads because it comes from the key.
  const ConnectionProfile expected{
      build_box_id,     "", "", 0, "", ConnectionKind::Ssh, AuthMethod::Password, "", false, "",
      Presence::Unknown};
  EXPECT_EQ(loaded[0], expected);

  RawEntry typed;
  typed.put("kind", std::string("VNC"));
  typed.put("auth", std::string("Device identity"));
  typed.put("presence", std::string("offline"));
  // The reader looks at the current value alone. The earlier valid "VNC" does not linger, while
  // the two untouched fields keep their meaning.
  typed.put("kind", std::int64_t{1});  // replaced by a number: back to the default
  const auto retyped = load_connections(typed.doc);
  EXPECT_EQ(retyped[0].kind, ConnectionKind::Ssh);
  EXPECT_EQ(retyped[0].auth, AuthMethod::DeviceIdentity);
  EXPECT_EQ(retyped[0].presence, Presence::Offline);
}

TEST(ConnectionDocument, AStringAtConnectionsLoadsEmptyAndTheNextUpsertReplacesIt) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(doc.put(ObjId::root(), "connections", std::string("junk")).has_value());
  // A value of the wrong type counts as no connections, and the load leaves it in place. Replacing
  // it is left to the next write.
  EXPECT_TRUE(load_connections(doc).empty());
  EXPECT_EQ(doc.get(ObjId::root(), "connections"), (varn_doc::Value{Scalar{std::string("junk")}}))
      << "reading never creates the map";
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  EXPECT_EQ(load_connections(doc), std::vector<ConnectionProfile>{build_box()});
}

TEST(ConnectionDocument, LoadingAnEmptyDocumentCreatesNothing) {
  Document doc(doc_test::actor(1));
  EXPECT_TRUE(load_connections(doc).empty());
  // Checks the root keys as well as the change list: a map created by a mere read would be a
  // change that then spreads to other devices.
  EXPECT_TRUE(doc.keys(ObjId::root()).empty());
  EXPECT_TRUE(doc.changes().empty());
}

// Keys are connection ids in their one text form, lower case. Any other spelling of an id
// (upper case, from another program) is skipped like any other key that is not an id: it
// could be neither renamed nor deleted, since writes go to the lower-case key.
TEST(ConnectionDocument, EntriesThatAreNotConnectionsAreNeverShownNorRemoved) {
  Document doc(doc_test::actor(1));
  const auto connections = connections_map(doc);
  const std::string upper_case_id = "0B8F4A52-8D39-4C3A-9F7E-2D1C5B6A7E10";  // build_box_id
  // Three kinds of foreign entry: a key that is no id, a proper id whose value is not a map, and
  // an id in upper case. The last one spells build_box_id, so it would show at once if keys were
  // matched without regard to case.
  ASSERT_TRUE(doc.put_object(*connections, "not-a-uuid", ObjType::Map).has_value());
  ASSERT_TRUE(doc.put(*connections, desktop_id.to_string(), std::string("not a map")).has_value());
  const auto upper_entry = doc.put_object(*connections, upper_case_id, ObjType::Map);
  ASSERT_TRUE(upper_entry.has_value());
  ASSERT_TRUE(doc.put(*upper_entry, "host", std::string("upper.example.net")).has_value());
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  EXPECT_EQ(load_connections(doc), std::vector<ConnectionProfile>{build_box()});
  // The delete goes to the lower-case key alone, so the upper-case entry for the same id stays.
  ASSERT_TRUE(delete_connection(doc, build_box_id).has_value());
  EXPECT_TRUE(load_connections(doc).empty());
  // Keys come back in byte order: "0B", then "7d", then "n".
  EXPECT_EQ(doc.keys(*connections),
            (std::vector<std::string>{upper_case_id, desktop_id.to_string(), "not-a-uuid"}));
}

TEST(ConnectionDocument, AConnectionWithoutANameGetsOneOnTheNextUpsert) {
  RawEntry raw;
  raw.put("host", std::string("h"));
  ASSERT_EQ(load_connections(raw.doc)[0].name, "");
  ASSERT_TRUE(upsert_connection(raw.doc, build_box()).has_value());
  // Looks the name up through the entry id from before the upsert, which shows that the existing
  // entry was filled in and not replaced by a new one.
  EXPECT_EQ(std::get<varn_doc::ObjectRef>(*raw.doc.get(raw.entry, "name")).type, ObjType::Text);
  EXPECT_EQ(load_connections(raw.doc)[0], build_box());
}

TEST(ConnectionDocument, RenameFavouriteAndDeleteOfAMissingConnectionChangeNothing) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  // The heads change with each new change, so comparing them also catches a write that leaves the
  // visible content the same.
  const auto heads = doc.heads();
  const std::string before = doc_test::describe(doc);
  // A missing connection is not an error: all three calls report success and write nothing, and a
  // rename does not create an entry.
  ASSERT_TRUE(rename_connection(doc, desktop_id, "Only in memory").has_value());
  ASSERT_TRUE(set_connection_favorite(doc, desktop_id, true).has_value());
  ASSERT_TRUE(delete_connection(doc, desktop_id).has_value());
  EXPECT_EQ(doc_test::describe(doc), before);
  EXPECT_EQ(doc.heads(), heads);
}

TEST(ConnectionDocument, RenameFavouriteAndDeleteChangeAStoredConnection) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  ASSERT_TRUE(upsert_connection(doc, desktop()).has_value());
  // The two escapes are one letter, o with diaeresis, in UTF-8. The name must survive as whole
  // characters although it is stored as editable text. The "x" after them is no hex digit, so it
  // ends the escape.
  ASSERT_TRUE(rename_connection(doc, build_box_id, "Build b\xC3\xB6x").has_value());
  ASSERT_TRUE(set_connection_favorite(doc, desktop_id, true).has_value());
  auto loaded = load_connections(doc);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "Build b\xC3\xB6x");
  EXPECT_TRUE(loaded[1].favorite);
  ASSERT_TRUE(delete_connection(doc, build_box_id).has_value());
  loaded = load_connections(doc);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].id, desktop_id);
}

// Unlike the test with a missing connection, there is no connections map here at all, and none of
// the calls may create it.
TEST(ConnectionDocument, RenameFavouriteAndDeleteOnAnEmptyDocumentWriteNothing) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(rename_connection(doc, build_box_id, "x").has_value());
  ASSERT_TRUE(set_connection_favorite(doc, build_box_id, true).has_value());
  ASSERT_TRUE(delete_connection(doc, build_box_id).has_value());
  EXPECT_EQ(doc_test::describe(doc), "{}");
  EXPECT_TRUE(doc.changes().empty());
}

// ---- two replicas

struct TwoReplicas {
  Document a{doc_test::actor(0x0A)};
  Document b{doc_test::actor(0x0B)};

  TwoReplicas() {
    EXPECT_TRUE(upsert_connection(a, build_box()).has_value());
    b.merge(a);
  }
  // Merging in both directions gives each side all the changes, and the two must then read the
  // same whatever order they arrived in.
  void sync() {
    a.merge(b);
    b.merge(a);
    EXPECT_EQ(doc_test::describe(a), doc_test::describe(b));
  }
};

// Both start from "Build box": a adds " 2" at the end and b adds "My " at the front, so the merge
// keeps both insertions. This works because a rename edits the shared text object where the names
// differ; replacing the whole name would let one side win.
TEST(ConnectionDocumentMerge, ConcurrentRenamesMergeCharacterByCharacter) {
  TwoReplicas replicas;
  ASSERT_TRUE(rename_connection(replicas.a, build_box_id, "Build box 2").has_value());
  ASSERT_TRUE(rename_connection(replicas.b, build_box_id, "My Build box").has_value());
  replicas.sync();
  EXPECT_EQ(load_connections(replicas.a)[0].name, "My Build box 2");
}

TEST(ConnectionDocumentMerge, AFavouriteAndAHostChangeBothSurvive) {
  TwoReplicas replicas;
  ASSERT_TRUE(set_connection_favorite(replicas.a, build_box_id, false).has_value());
  // The profile that b upserts still says favourite. Since an upsert leaves equal fields alone,
  // that old value is never written and cannot compete with a's change to false.
  ConnectionProfile moved = build_box();
  moved.host = "build2.example.net";
  ASSERT_TRUE(upsert_connection(replicas.b, moved).has_value());
  replicas.sync();
  const ConnectionProfile merged = load_connections(replicas.a)[0];
  EXPECT_EQ(merged.host, "build2.example.net");
  EXPECT_FALSE(merged.favorite);
}

TEST(ConnectionDocumentMerge, AnUpsertWritesOnlyTheFieldsThatDiffer) {
  Document doc(doc_test::actor(1));
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  const auto heads = doc.heads();
  ASSERT_TRUE(upsert_connection(doc, build_box()).has_value());
  EXPECT_EQ(doc.heads(), heads) << "an identical upsert is no change at all";
  ConnectionProfile moved = build_box();
  moved.host = "elsewhere";
  ASSERT_TRUE(upsert_connection(doc, moved).has_value());
  // Decodes the last change to count its operations. The loaded profile would look the same if all
  // fields had been rewritten, but such a change would override concurrent edits of the others
  // when merged.
  const auto change = varn_doc::decode_change(doc.changes().back().bytes);
  ASSERT_TRUE(change.has_value());
  ASSERT_EQ(change->ops.size(), 1u);
  EXPECT_EQ(std::get<varn_doc::PutScalar>(change->ops[0]).key, "host");
}

// The flag is a scalar and the name a text object in the same entry, so the two edits touch
// different places and neither has to give way.
TEST(ConnectionDocumentMerge, AFavouriteAndARenameBothSurvive) {
  TwoReplicas replicas;
  ASSERT_TRUE(set_connection_favorite(replicas.a, build_box_id, false).has_value());
  ASSERT_TRUE(rename_connection(replicas.b, build_box_id, "Renamed").has_value());
  replicas.sync();
  const ConnectionProfile merged = load_connections(replicas.a)[0];
  EXPECT_FALSE(merged.favorite);
  EXPECT_EQ(merged.name, "Renamed");
}

// The delete removes the entry's key from the map, while b's edits go to fields inside the entry.
// Those edits do not put the key back, so the connection is gone on both sides after the sync.
TEST(ConnectionDocumentMerge, ADeleteWinsOverConcurrentEditsInsideTheConnection) {
  TwoReplicas replicas;
  ASSERT_TRUE(delete_connection(replicas.a, build_box_id).has_value());
  ASSERT_TRUE(set_connection_favorite(replicas.b, build_box_id, false).has_value());
  ASSERT_TRUE(rename_connection(replicas.b, build_box_id, "Renamed").has_value());
  replicas.sync();
  EXPECT_TRUE(load_connections(replicas.a).empty());
  EXPECT_TRUE(load_connections(replicas.b).empty());
}

TEST(ConnectionDocumentMerge, AConnectionWrittenAfreshConcurrentlyWithADeleteSurvives) {
  // Both share the connections map, but b never saw a's entry: the delete removes only a's.
  Document a(doc_test::actor(0x0A)), b(doc_test::actor(0x0B));
  // Creates the map and shares it before any connection exists. Otherwise b's upsert would create
  // a second map, and the test would no longer be about one key in one map.
  ASSERT_TRUE(connections_map(a).has_value());
  b.merge(a);
  ASSERT_TRUE(upsert_connection(a, build_box()).has_value());
  ASSERT_TRUE(delete_connection(a, build_box_id).has_value());
  ConnectionProfile recreated = build_box();
  recreated.name = "Recreated";
  // This creates a new entry object under the same id. A delete covers the values its document had
  // seen, so b's entry is untouched by it.
  ASSERT_TRUE(upsert_connection(b, recreated).has_value());
  a.merge(b);
  b.merge(a);
  EXPECT_EQ(load_connections(a), std::vector<ConnectionProfile>{recreated});
  EXPECT_EQ(load_connections(b), std::vector<ConnectionProfile>{recreated});
}

// ---- devices that each created the connections map before their first exchange

// Two fresh devices, each with its own connections map, after exchanging everything.
struct TwoFreshDevices {
  Document a{doc_test::actor(0x0A)};
  Document b{doc_test::actor(0x0B)};

  TwoFreshDevices() {
    EXPECT_TRUE(upsert_connection(a, build_box()).has_value());
    // Neither document has seen the other yet, so each upsert creates a map of its own under the
    // same root key. Merging keeps both as conflicting values of that key.
    EXPECT_TRUE(upsert_connection(b, desktop()).has_value());
    sync();
  }
  // Compares the loaded lists as well as the contents, since both sides must also agree on the
  // order in which they read the two maps.
  void sync() {
    a.merge(b);
    b.merge(a);
    EXPECT_EQ(doc_test::describe(a), doc_test::describe(b));
    EXPECT_EQ(load_connections(a), load_connections(b));
  }
};

TEST(ConnectionDocumentMerge, ConnectionsOfTwoFreshDevicesAreAllListedOnBoth) {
  TwoFreshDevices devices;
  EXPECT_EQ(load_connections(devices.a), (std::vector<ConnectionProfile>{build_box(), desktop()}));
  // A plain get returns a single value for a key; get_all shows every conflicting one. Reading
  // just one map would hide the other device's connection.
  EXPECT_EQ(devices.a.get_all(ObjId::root(), "connections").size(), 2u) << "both maps are still there";
}

TEST(ConnectionDocumentMerge, EditsReachAConnectionInEitherMap) {
  // build_box lives in a's map, desktop in b's; each device edits both, concurrently.
  struct Case {
    const char* name;
    std::function<void(Document&)> on_a;
    std::function<void(Document&)> on_b;
    std::function<std::vector<ConnectionProfile>()> expected;
  };
  const Case cases[] = {
      {"renames",
       [](Document& d) { ASSERT_TRUE(rename_connection(d, desktop_id, "Desk").has_value()); },
       [](Document& d) { ASSERT_TRUE(rename_connection(d, build_box_id, "Builder").has_value()); },
       [] {
         auto box = build_box();
         box.name = "Builder";
         auto desk = desktop();
         desk.name = "Desk";
         return std::vector{box, desk};
       }},
      {"favourites",
       [](Document& d) { ASSERT_TRUE(set_connection_favorite(d, desktop_id, true).has_value()); },
       [](Document& d) { ASSERT_TRUE(set_connection_favorite(d, build_box_id, false).has_value()); },
       [] {
         auto box = build_box();
         box.favorite = false;
         auto desk = desktop();
         desk.favorite = true;
         return std::vector{box, desk};
       }},
      {"deletes",
       [](Document& d) { ASSERT_TRUE(delete_connection(d, desktop_id).has_value()); },
       [](Document& d) { ASSERT_TRUE(delete_connection(d, build_box_id).has_value()); },
       [] { return std::vector<ConnectionProfile>{}; }},
      {"upserts of the other device's connection",
       [](Document& d) {
         auto desk = desktop();
         desk.port = 5902;
         ASSERT_TRUE(upsert_connection(d, desk).has_value());
       },
       [](Document& d) {
         auto box = build_box();
         box.host = "builder.example.net";
         ASSERT_TRUE(upsert_connection(d, box).has_value());
       },
       [] {
         auto box = build_box();
         box.host = "builder.example.net";
         auto desk = desktop();
         desk.port = 5902;
         return std::vector{box, desk};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New devices for each case, so that the edits of one case do not carry over to the next.
    TwoFreshDevices devices;
    c.on_a(devices.a);
    c.on_b(devices.b);
    devices.sync();
    EXPECT_EQ(load_connections(devices.a), c.expected());
    // Writing a new value to the root key would replace both conflicting maps and leave one,
    // losing the connections in the other. A count of 2 shows that this did not happen.
    EXPECT_EQ(devices.a.get_all(ObjId::root(), "connections").size(), 2u) << "no write replaces a map";
  }
}

TEST(ConnectionDocumentMerge, ANewConnectionGoesIntoTheMapEveryReplicaReadsFirst) {
  TwoFreshDevices devices;
  const varn_base::Uuid third_id = *varn_base::Uuid::parse("3c0ffee0-1234-4abc-8def-0123456789ab");
  auto third = desktop();
  third.id = third_id;
  third.name = "Third";
  ASSERT_TRUE(upsert_connection(devices.a, third).has_value());
  // The front of get_all is the map that is read first. New entries must go there whichever device
  // made that map, so the test asks for it instead of assuming one.
  const auto first_map = std::get<varn_doc::ObjectRef>(devices.a.get_all(ObjId::root(), "connections").front()).id;
  EXPECT_TRUE(devices.a.get(first_map, third_id.to_string()).has_value());
  devices.sync();
  EXPECT_EQ(load_connections(devices.b).size(), 3u);
}

TEST(ConnectionDocumentMerge, AConnectionInBothMapsReadsFromTheFirstAndADeleteRemovesItFromBoth) {
  // Only hand-made documents hold one id in both maps.
  TwoFreshDevices devices;
  const auto maps = devices.a.get_all(ObjId::root(), "connections");
  ASSERT_EQ(maps.size(), 2u);
  std::optional<ObjId> copy_map;
  for (const auto& map : maps) {
    const auto id = std::get<varn_doc::ObjectRef>(map).id;
    // One of the two maps already holds the build box, so the copy goes into the other. It has
    // just a name, which tells it apart from the original.
    if (!devices.a.get(id, build_box_id.to_string())) {
      RawEntry::write_into(devices.a, id, build_box_id, "Copy");
      copy_map = id;
    }
  }
  ASSERT_TRUE(copy_map);
  // Which map comes first depends on how the document orders conflicting values, so the expected
  // name is worked out from that order instead of being fixed.
  const bool copy_is_first = *copy_map == std::get<varn_doc::ObjectRef>(maps.front()).id;
  const auto listed = load_connections(devices.a);
  // Two entries and not three: the id that is in both maps is listed once.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, copy_is_first ? "Copy" : "Build box");
  // Deleting from the first map alone would bring the entry in the other one back into view, so
  // the delete has to go through both.
  ASSERT_TRUE(delete_connection(devices.a, build_box_id).has_value());
  EXPECT_EQ(load_connections(devices.a), std::vector<ConnectionProfile>{desktop()});
}

TEST(ConnectionDocumentMerge, AStoreThatMergedTwoFreshDevicesReopensWithEveryConnection) {
  test_support::TempDir dir;
  {
    auto a = varn_doc::open_document(dir / "a.sqlite3");
    auto b = varn_doc::open_document(dir / "b.sqlite3");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(upsert_connection(a->document, build_box()).has_value());
    ASSERT_TRUE(upsert_connection(b->document, desktop()).has_value());
  }
  {
    auto a = varn_doc::open_document(dir / "a.sqlite3");
    ASSERT_TRUE(a);
    // Brings b's changes into a's document straight from the file. The merged changes, including
    // the second map, must reach a's own file for the last check to pass.
    ASSERT_TRUE(varn_doc::merge_store_file(a->document, dir / "b.sqlite3"));
  }
  // Reads a's file afresh after the writing store is gone. Both maps must have survived the round
  // trip, or one of the connections would be missing.
  auto reopened = varn_doc::read_document(dir / "a.sqlite3");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(load_connections(reopened->document), (std::vector<ConnectionProfile>{build_box(), desktop()}));
}

TEST(ConnectionDocumentMerge, UpsertsPersistAndReloadFromTheStore) {
  test_support::TempDir dir;
  {
    auto opened = varn_doc::open_document(dir / "doc.sqlite3");
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(upsert_connection(opened->document, build_box()).has_value());
    ASSERT_TRUE(upsert_connection(opened->document, desktop()).has_value());
    // The rename is an edit to the text object of an already stored connection, so the reload must
    // apply it on top of the earlier upsert and give "Desk", not "Desktop".
    ASSERT_TRUE(rename_connection(opened->document, desktop_id, "Desk").has_value());
  }
  auto reopened = varn_doc::open_document(dir / "doc.sqlite3");
  ASSERT_TRUE(reopened.has_value());
  ConnectionProfile desk = desktop();
  desk.name = "Desk";
  EXPECT_EQ(load_connections(reopened->document), (std::vector<ConnectionProfile>{build_box(), desk}));
}

}  // namespace
}  // namespace remote::doc
