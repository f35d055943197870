// The visible order of the list and the one-line address of a profile.
#include <gtest/gtest.h>

#include "remote/app/list_model.hpp"
#include "tests/remote/app/app_fixture.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using testing::profile;

std::vector<std::string> names_in_order(const std::vector<doc::ConnectionProfile>& list, std::string_view search) {
  std::vector<std::string> names;
  for (const std::size_t i : visible_order(list, search)) {
    names.push_back(list[i].name);
  }
  return names;
}

TEST(ListModel, FavouritesFirstThenLowerCasedNameTiesInDocumentOrder) {
  auto b = profile("beta", ConnectionKind::Ssh, "b.example", 22);
  auto a_upper = profile("Alpha", ConnectionKind::Vnc, "a.example", 5900);
  auto a_first = profile("alpha", ConnectionKind::Ssh, "first.example", 22);
  auto z = profile("zulu", ConnectionKind::Rdp, "z.example", 3389);
  z.favorite = true;
  a_first.user = "Admin";
  a_first.group = "Lab";
  const std::vector list{b, a_upper, z, a_first};
  EXPECT_EQ(names_in_order(list, ""), (std::vector<std::string>{"zulu", "Alpha", "alpha", "beta"}));

  struct Case {
    std::string_view search;
    std::vector<std::string> expected;
  };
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

TEST(ListModel, SelectionRepair) {
  const auto a = profile("a", ConnectionKind::Ssh, "a.example", 22);
  const auto b = profile("b", ConnectionKind::Ssh, "b.example", 22);
  const std::vector list{b, a};
  EXPECT_EQ(repaired_selection(list, "", b.id), b.id);
  EXPECT_EQ(repaired_selection(list, "", varn_base::Uuid::generate_v4()), a.id);
  EXPECT_EQ(repaired_selection(list, "b.example", std::nullopt), b.id);
  EXPECT_EQ(repaired_selection(list, "no match", std::nullopt), std::nullopt);
  EXPECT_EQ(repaired_selection({}, "", a.id), std::nullopt);
}

TEST(ListModel, DisplayAddress) {
  struct Case {
    ConnectionKind kind;
    std::string host;
    std::uint16_t port;
    std::string user;
    std::string expected;
  };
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
