/*
 * Tests the connection-key helpers: splitting a semicolon-separated state list, matching a name in
 * such a list regardless of letter case, building the access point query and reading the name back
 * from the answer, and ConnectionKeys, which maps a connection name to its access point key
 * through a FakeNetwork and falls back to the name itself.
 */
#include "service/connection_keys.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_network.h"

namespace service {
namespace {

using Items = std::vector<std::string>;

TEST(StateListTest, SplitsAtSemicolonsNotEscapedOnes) {
  struct Case {
    const char* text;
    Items want;
  };
  // Empty text gives no items, a trailing semicolon gives a trailing empty item, and an escaped
  // semicolon stays inside its item with its backslash.
  const Case kCases[] = {
      {"", {}},
      {"GPRS", {"GPRS"}},
      {"GPRS;Work\\;Home", {"GPRS", "Work\\;Home"}},
      {"a;;b;", {"a", "", "b", ""}},
      {"\\;", {"\\;"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitStateList(c.text), c.want);
  }
  EXPECT_TRUE(ListContains({"GPRS", "Modem"}, "gprs"));
  EXPECT_FALSE(ListContains({"GPRS"}, "GPRS2"));
}

TEST(AccessPointTest, QueryAndAnswer) {
  // The fixed text takes 271 characters of the platform's 512-character buffer.
  EXPECT_EQ(AccessPointQuery("").size(), 271u);
  std::string q = AccessPointQuery("My GPRS");
  EXPECT_NE(q.find("<characteristic type=\"My GPRS\"> \t\t\t<characteristic"), std::string::npos);
  EXPECT_EQ(q.back(), ' ');

  struct Case {
    const char* answer;
    std::string want;
  };
  // A 120-character access point name in the answer comes back cut to 99 characters.
  const std::string long_apn(120, 'a');
  const Case kCases[] = {
      {"<parm name=\"GPRSInfoAccessPointName\" value=\"web.example\"/>", "web.example"},
      {"<parm name=\"GPRSInfoAccessPointName\" value=\"\"/>", ""},
      {"<characteristic/>", ""},
      {"<parm name=\"GPRSInfoAccessPointName\" value=\"unterminated", "unterminated"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(AccessPointFromAnswer(c.answer), c.want);
  }
  std::string cut =
      AccessPointFromAnswer("<parm name=\"GPRSInfoAccessPointName\" value=\"" + long_apn + "\"/>");
  EXPECT_EQ(cut, std::string(99, 'a'));
}

TEST(ConnectionKeysTest, AsksOncePerNameAndFallsBackToTheName) {
  platform::testing::FakeNetwork net;
  net.SetAccessPoint("GPRS", "internet.apn");
  net.SetAccessPoint("NoApn", std::nullopt);
  ConnectionKeys keys(net);

  struct Case {
    std::string name;
    std::string want;
  };
  const std::string long_name(241, 'n');
  // Only GPRS, NoApn and Unknown make queries: gprs is served from the cache, and the
  // 241-character name and the empty name are never asked.
  const Case kCases[] = {
      {"GPRS", "internet.apn"},
      {"gprs", "internet.apn"},  // same entry in another letter case: from the cache
      {"NoApn", "NoApn"},
      {"Unknown", "Unknown"},  // the query fails
      {long_name, long_name},  // too long to ask about
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys.KeyFor(c.name), c.want);
  }
  EXPECT_EQ(net.queries(), 3);
  // Asking again adds no query.
  EXPECT_EQ(keys.KeyFor("GPRS"), "internet.apn");
  EXPECT_EQ(net.queries(), 3);
}

}  // namespace
}  // namespace service
