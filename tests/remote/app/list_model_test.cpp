// The visible order of the list, its cache, and the one-line address of a profile.
#include <gtest/gtest.h>

#include <functional>

#include "remote/app/list_model.hpp"
#include "remote/app/natural_order.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;

// visible_order answers with indices into the list it was given, so each index is turned back into
// a name here. Expected orders can then be written as names, and rows whose names differ only in
// case stay distinguishable.
std::vector<std::string> names_in_order(const std::vector<doc::ConnectionProfile>& list, std::string_view search) {
  std::vector<std::string> names;
  for (const std::size_t i : visible_order(list, search)) {
    names.push_back(list[i].name);
  }
  return names;
}

// "Alpha" and "alpha" are equal once case is ignored, so their place in the list decides: index 1
// comes before index 3. "zulu" would sort last by name and leads only because it is a favourite.
TEST(ListModel, FavouritesFirstThenLowerCasedNameTiesInDocumentOrder) {
  auto b = profile("beta", ConnectionKind::Ssh, "b.example", 22);
  auto a_upper = profile("Alpha", ConnectionKind::Vnc, "a.example", 5900);
  auto a_first = profile("alpha", ConnectionKind::Ssh, "first.example", 22);
  auto z = profile("zulu", ConnectionKind::Rdp, "z.example", 3389);
  z.favorite = true;
  a_first.user = "Admin";
  a_first.group = "Lab";
  // The braces copy the four profiles, so the favourite, user and group must be set above this
  // line. Setting them on the locals afterwards would not reach the list.
  const std::vector list{b, a_upper, z, a_first};
  EXPECT_EQ(names_in_order(list, ""), (std::vector<std::string>{"zulu", "Alpha", "alpha", "beta"}));

  struct Case {
    std::string_view search;
    std::vector<std::string> expected;
  };
  // Each search isolates one field. "admin" and "lab" occur only in the user and group of the last
  // row, and "rdp" appears in no text of zulu's row, so that match has to come from its kind. A
  // search of spaces trims to nothing and therefore keeps all four rows.
  const Case cases[] = {
      {"  ALPHA ", {"Alpha", "alpha"}},       // trimmed and case-folded
      {"first.EXAMPLE", {"alpha"}},           // host
      {"admin", {"alpha"}},                   // user
      {"lab", {"alpha"}},                     // group
      {"rdp", {"zulu"}},                      // short kind label
      {"vnc", {"Alpha"}},
      {"nothing like it", {}},
      {"   ", {"zulu", "Alpha", "alpha", "beta"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_in_order(list, c.search), c.expected) << c.search;
  }
}

TEST(ListModel, NamesSortNaturallyCaseInsensitively) {
  // The names arrive unsorted and with mixed case and digit lengths. A plain character comparison
  // would put "Server 10" before "server 2"; by value, 2 comes before 10. "Rack 2 node 10" also
  // shows that a later number counts only once the earlier one ties.
  const std::vector<std::string> document = {"Server 10", "server 2", "Server 1", "Rack 2 node 10", "Rack 2 node 9",
                                             "Rack 10",  "db",       "DB2",      "db10",           "Server 002b",
                                             "Server 2a"};
  std::vector<doc::ConnectionProfile> list;
  for (const std::string& name : document) {
    list.push_back(profile(name, ConnectionKind::Ssh, "h.example", 22));
  }
  // "server 2", "Server 002b" and "Server 2a": one value, then the letter after it decides.
  EXPECT_EQ(names_in_order(list, ""),
            (std::vector<std::string>{"db", "DB2", "db10", "Rack 2 node 9", "Rack 2 node 10", "Rack 10", "Server 1",
                                      "server 2", "Server 2a", "Server 002b", "Server 10"}));

  struct Case {
    std::string_view a, b;
    int sign;
  };
  // A zero sign means the two texts tie, not that they are identical: "a07" and "a7" have equal
  // value, as do "0" and "00". The pair with twenty digits differs by one just past the range of
  // 64 bits, so converting the digits to an integer would overflow.
  const Case cases[] = {
      {"a2", "a10", -1},     {"a10", "a2", 1},   {"A", "a", 0},        {"a07", "a7", 0},
      {"a", "a1", -1},       {"x99", "x100", -1}, {"0", "00", 0},      {"file9.txt", "file10.txt", -1},
      {"é2", "é10", -1},      {"", "", 0},        {"", "a", -1},
      {"18446744073709551616", "18446744073709551615", 1},  // longer than any integer type: still by value
  };
  for (const Case& c : cases) {
    const int got = natural_compare(c.a, c.b);
    // The expression reduces any result to -1, 0 or 1, for example 7 to 1 and -3 to -1. The test
    // thus depends only on the sign of natural_compare, not on its magnitude.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }

  // The sort key orders every pair exactly as the comparison does: digit runs of every length
  // (past the nine digits the key spells differently), leading zeros, and runs next to letters,
  // spaces, punctuation and non-ASCII bytes.
  std::vector<std::string> texts = document;
  for (const Case& c : cases) {
    texts.emplace_back(c.a);
    texts.emplace_back(c.b);
  }
  for (const char* text : {"a 1", "a1", "a-1", "a/1", "a~1", "a:1", "a 123456789", "a 99999999", "a 1234567890",
                           "a 0001234567890", "aÃ©", "aZ", "a9z", "a10", "10a", "9", "", "x 000", "x 0a"}) {
    texts.emplace_back(text);
  }
  // Running over the full product checks each pair in both directions and each text against
  // itself. Texts that tie, such as "0" and "00", must therefore also produce keys that compare
  // equal; a key that kept the leading zeros would fail here.
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const int by_compare = natural_compare(a, b);
      const int by_key = natural_key(a).compare(natural_key(b));
      EXPECT_EQ((by_compare > 0) - (by_compare < 0), (by_key > 0) - (by_key < 0)) << "\"" << a << "\" vs \"" << b << "\"";
    }
  }
}

// The cache must follow every change that moves a row or changes what the search matches; the
// list it is asked about can change anywhere between two frames.
TEST(ListModel, CachedOrderFollowsEveryChangeThatMovesARow) {
  using List = std::vector<doc::ConnectionProfile>;
  // The starting order is bravo, alpha, charlie, delta, which is indices 3, 1, 2, 0: bravo leads
  // as the favourite. A new list is built per case, so one case's change cannot reach the next.
  auto base = [] {
    List list{profile("delta", ConnectionKind::Ssh, "d.example", 22), profile("alpha", ConnectionKind::Vnc, "a.example", 5900),
              profile("charlie", ConnectionKind::Rdp, "c.lab", 3389), profile("bravo", ConnectionKind::Ssh, "b.example", 22)};
    list[3].favorite = true;
    list[1].user = "ops";
    list[2].group = "lab";
    return list;
  };
  struct Case {
    std::string_view what;
    std::string_view search_before;
    std::string_view search_after;
    std::function<void(List&)> change;
  };
  // The indices inside the changes refer to the rows as base() lists them. Clearing the favourite
  // at index 3 turns 3, 1, 2, 0 into 1, 3, 2, 0. Giving delta the user "ops" turns the matches for
  // "ops" from 1 into 1, 0.
  const Case cases[] = {
      {"a favourite is set", "", "", [](List& l) { l[0].favorite = true; }},
      {"a favourite is cleared", "", "", [](List& l) { l[3].favorite = false; }},
      {"a name changes", "", "", [](List& l) { l[1].name = "zulu"; }},
      {"a name changes only in case", "", "", [](List& l) { l[0].name = "Aardvark"; }},
      {"a row is added", "", "", [](List& l) { l.push_back(profile("able", ConnectionKind::Ssh, "e.example", 22)); }},
      {"a row is removed", "", "", [](List& l) { l.erase(l.begin() + 1); }},
      {"rows trade places", "", "", [](List& l) { std::swap(l[0], l[2]); }},
      {"the search text changes", "", "example", [](List&) {}},
      {"the search is cleared", "lab", "", [](List&) {}},
      {"a host stops matching the search", "example", "example", [](List& l) { l[0].host = "d.lan"; }},
      {"a user starts matching the search", "ops", "ops", [](List& l) { l[0].user = "ops"; }},
      {"a group starts matching the search", "lab", "lab", [](List& l) { l[3].group = "lab"; }},
      {"a kind starts matching the search", "rdp", "rdp", [](List& l) { l[0].kind = ConnectionKind::Rdp; }},
  };
  for (const Case& c : cases) {
    List list = base();
    VisibleOrderCache cache;
    // The result is held in a vector of its own, so the second call on the same cache cannot alter
    // the value used in the comparison below.
    const std::vector<std::size_t> before = cache.order(list, c.search_before);
    ASSERT_EQ(before, visible_order(list, c.search_before)) << c.what;
    c.change(list);
    // The uncached function is the reference. It is also compared with the earlier order, because
    // a cache that returned its old answer would pass any case in which nothing moved.
    const std::vector<std::size_t> fresh = visible_order(list, c.search_after);
    ASSERT_NE(fresh, before) << c.what << ": the case must move a row";
    EXPECT_EQ(cache.order(list, c.search_after), fresh) << c.what;
  }
}

// Here the cache is asked again with equal content, so the answer must stay the same. "example"
// matches both rows and gives 1, 0, while "a." matches only the host of the second row and gives
// 1.
TEST(ListModel, CachedOrderOfAnUnchangedListIsTheSameOrder) {
  std::vector list{profile("b", ConnectionKind::Ssh, "b.example", 22), profile("a", ConnectionKind::Ssh, "a.example", 22)};
  VisibleOrderCache cache;
  for (const std::string_view search : {"", "example", "a."}) {
    const auto first = cache.order(list, search);
    // An equal copy of the list (another vector) is still the same list.
    const auto copy = list;
    EXPECT_EQ(cache.order(copy, search), first) << search;
    EXPECT_EQ(first, visible_order(list, search)) << search;
  }
  // The cache last answered the search "a." with one row. Reusing that answer for an empty list
  // would hand out an index that points at nothing.
  EXPECT_TRUE(cache.order(std::vector<doc::ConnectionProfile>{}, "").empty());
}

TEST(ListModel, SelectionRepair) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  // b stands before a in the document but after it in the visible order. A repaired selection of a
  // therefore proves that the first visible row is chosen, not the first stored one.
  const std::vector list{b, a};
  struct Case {
    std::vector<doc::ConnectionProfile> list;
    std::string_view search;
    std::optional<varn_base::Uuid> selected;
    std::optional<varn_base::Uuid> expected;
  };
  // A selected id that is still visible is kept. An unknown or absent one is replaced by the first
  // visible row, and with no visible row the result is empty, even if an id was selected before.
  const Case cases[] = {
      {list, "", b.id, b.id},
      {list, "", varn_base::Uuid::generate_v4(), a.id},
      {list, "b.example", std::nullopt, b.id},
      {list, "no match", std::nullopt, std::nullopt},
      {{}, "", a.id, std::nullopt},
  };
  // One cache across all cases, as the list page keeps one across synchronisations.
  VisibleOrderCache cache;
  for (const Case& c : cases) {
    EXPECT_EQ(repaired_selection(c.list, c.search, c.selected), c.expected) << c.search;
    // The overload with a cache must agree with the plain one. Since the cache carries over from
    // the previous case, an order left from another list or search would show up here.
    EXPECT_EQ(repaired_selection(cache, c.list, c.search, c.selected), c.expected) << c.search;
  }
}

TEST(ListModel, DisplayAddress) {
  struct Case {
    ConnectionKind kind;
    std::string host;
    std::uint16_t port;
    std::string user;
    std::string expected;
  };
  // For SSH, an empty user drops the "@" and port 0 drops the colon and number. An RDP address
  // leaves out the user just as VNC does. A Varn id of twelve characters is shown whole; a longer
  // one keeps twelve and gains an ellipsis. In the accented case those twelve take 24 bytes in
  // UTF-8, so counting bytes would cut too early.
  const Case cases[] = {
      {ConnectionKind::Ssh, "box", 22, "admin", "admin@box:22"},
      {ConnectionKind::Ssh, "box", 0, "", "box"},
      {ConnectionKind::Vnc, "nas", 5900, "media", "nas:5900"},  // VNC never shows its user
      {ConnectionKind::Rdp, "win", 3389, "admin", "win:3389"},
      {ConnectionKind::Varn, "0123456789ab", 0, "", "Varn device 0123456789ab"},
      {ConnectionKind::Varn, "0123456789abcdef0123", 0, "", "Varn device 0123456789ab…"},
      // Cut by characters, never inside one.
      {ConnectionKind::Varn, "ééééééééééééé", 0, "", "Varn device éééééééééééé…"},
  };
  for (const Case& c : cases) {
    auto p = profile("x", c.kind, c.host, c.port);
    p.user = c.user;
    EXPECT_EQ(display_address(p), c.expected) << c.host;
  }
}

}  // namespace
}  // namespace remote::app
