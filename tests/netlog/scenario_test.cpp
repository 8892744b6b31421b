// Scenario files: what each good line means, and a clear refusal with the line number for
// every bad one.
#include <gtest/gtest.h>

#include "drivers/netlog/scenario.h"

namespace {

using netlog::ParseScenario;
using netlog::ParseScenarioLine;
using netlog::ScenarioReport;

ScenarioReport Parse(std::string_view line) {
  ScenarioReport r;
  bool has = false;
  platform::Status s = ParseScenarioLine(line, &r, &has);
  EXPECT_TRUE(s.ok()) << line << ": " << s.ToString();
  EXPECT_TRUE(has) << line;
  return r;
}

TEST(ScenarioLineTest, GoodLines) {
  ScenarioReport r = Parse("at=1.5 dir=send bytes=1500 conn=GPRS prog=\\Windows\\a.exe");
  EXPECT_EQ(r.at_ms, 1500u);
  EXPECT_EQ(r.direction, 1u);
  EXPECT_EQ(r.bytes, 1500u);
  EXPECT_EQ(r.conn, "GPRS");
  EXPECT_EQ(r.prog, "\\Windows\\a.exe");
  EXPECT_EQ(r.conn2, "");
  EXPECT_EQ(r.repeat, 1u);

  r = Parse("  at=0\tdir=recv bytes=4294967295 conn=\"My GPRS #2\" prog=\"\\Program Files\\X\\X.exe\"  # c");
  EXPECT_EQ(r.at_ms, 0u);
  EXPECT_EQ(r.direction, 0u);
  EXPECT_EQ(r.bytes, 4294967295u);
  EXPECT_EQ(r.conn, "My GPRS #2") << "a quoted value keeps blanks and #";
  EXPECT_EQ(r.prog, "\\Program Files\\X\\X.exe");

  r = Parse("bytes2=20 conn2=Other dir=2 conn=A bytes=1 at=3 prog2=\\b.exe adapter=1 repeat=7\r");
  EXPECT_EQ(r.direction, 2u) << "a raw direction value";
  EXPECT_EQ(r.conn2, "Other");
  EXPECT_EQ(r.bytes2, 20u);
  EXPECT_EQ(r.prog2, "\\b.exe");
  EXPECT_EQ(r.adapter, 1u);
  EXPECT_EQ(r.repeat, 7u);

  EXPECT_EQ(Parse("at=0.0005 dir=0x10 bytes=0x10 conn=\"\"").conn, "") << "an empty name is allowed";
  EXPECT_EQ(Parse("at=0.0015 dir=send bytes=1 conn=").at_ms, 2u) << "rounded to the millisecond";
  EXPECT_EQ(Parse("at=4294967 dir=send bytes=1 conn=x").at_ms, 4294967000u);
  EXPECT_EQ(Parse("at=1 dir=send bytes=1 conn=" + std::string(254, 'n')).conn.size(), 254u);
}

TEST(ScenarioLineTest, BlankAndCommentLinesHoldNoReport) {
  for (std::string_view line : {"", "   \t", "# at=1 dir=send", "   # comment", "\r"}) {
    ScenarioReport r;
    bool has = true;
    EXPECT_TRUE(ParseScenarioLine(line, &r, &has).ok()) << line;
    EXPECT_FALSE(has) << line;
  }
}

TEST(ScenarioLineTest, BadLinesSayWhy) {
  struct Case {
    std::string line;
    const char* reason;  // part of the message
  } cases[] = {
      {"at=1 dir=send bytes=1", "conn= is missing"},
      {"dir=send bytes=1 conn=x", "at= is missing"},
      {"at=1 bytes=1 conn=x", "dir= is missing"},
      {"at=1 dir=send conn=x", "bytes= is missing"},
      {"at=1 dir=up bytes=1 conn=x", "dir=up"},
      {"at=-1 dir=send bytes=1 conn=x", "at=-1"},
      {"at=1.2.3 dir=send bytes=1 conn=x", "at=1.2.3"},
      {"at=1e3 dir=send bytes=1 conn=x", "at=1e3"},
      {"at=. dir=send bytes=1 conn=x", "at=."},
      {"at=4294968 dir=send bytes=1 conn=x", "at=4294968"},
      {"at=1 dir=send bytes=4294967296 conn=x", "bytes=4294967296"},
      {"at=1 dir=send bytes=-5 conn=x", "bytes=-5"},
      {"at=1 dir=send bytes=12k conn=x", "bytes=12k"},
      {"at=1 dir=send bytes=1 conn=x size=3", "unknown field \"size\""},
      {"at=1 dir=send bytes=1 conn=x at=2", "at is given twice"},
      {"at=1 dir=send bytes=1 conn=x hello", "\"hello\" has no '='"},
      {"at=1 dir=send bytes=1 =x conn=x", "no name"},
      {"at=1 dir=send bytes=1 conn=\"My GPRS", "no closing double quote"},
      {"at=1 dir=send bytes=1 conn=\"a\"b", "closing quote"},
      {"at=1 dir=send bytes=1 conn=a\"b", "stray double quote"},
      {"at=1 dir=send bytes=1 conn=x conn2=y", "go together"},
      {"at=1 dir=send bytes=1 conn=x bytes2=3", "go together"},
      {"at=1 dir=send bytes=1 conn=x prog2=\\a.exe", "prog2= needs"},
      {"at=1 dir=send bytes=1 conn=x conn2= bytes2=1", "conn2= is empty"},
      {"at=1 dir=send bytes=1 conn=" + std::string(255, 'n'), "longer than 254"},
      {"at=1 dir=send bytes=1 conn=x adapter=yes", "adapter=yes"},
      {"at=1 dir=send bytes=1 conn=x repeat=0", "repeat=0"},
  };
  for (const Case& c : cases) {
    ScenarioReport r;
    bool has = false;
    platform::Status s = ParseScenarioLine(c.line, &r, &has);
    EXPECT_EQ(s.code(), platform::ErrorCode::kInvalidArgument) << c.line;
    EXPECT_NE(s.message().find(c.reason), std::string::npos) << c.line << " -> " << s.message();
  }
}

TEST(ScenarioFileTest, ReportsInOrderOfTimeThenOfLines) {
  auto reports = ParseScenario(
      "# a scenario\n"
      "at=2 dir=send bytes=1 conn=c\n"
      "\n"
      "at=1 dir=send bytes=2 conn=a\n"
      "at=1 dir=send bytes=3 conn=b");  // no line break at the end
  ASSERT_TRUE(reports.ok()) << reports.status().ToString();
  ASSERT_EQ(reports->size(), 3u);
  EXPECT_EQ((*reports)[0].conn, "a");
  EXPECT_EQ((*reports)[0].line, 4);
  EXPECT_EQ((*reports)[1].conn, "b");
  EXPECT_EQ((*reports)[2].conn, "c");
  EXPECT_TRUE(ParseScenario("").ok());
}

TEST(ScenarioFileTest, OneBadLineRefusesTheFileNamingTheLine) {
  auto reports = ParseScenario(
      "at=0 dir=send bytes=1 conn=a\r\n"
      "# fine\r\n"
      "at=1 dir=sideways bytes=1 conn=a\r\n"
      "at=2 dir=send bytes=1 conn=a\r\n");
  ASSERT_FALSE(reports.ok());
  EXPECT_EQ(reports.status().message().rfind("line 3: ", 0), 0u) << reports.status().message();
}

}  // namespace
