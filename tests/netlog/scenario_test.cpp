// Scenario files: what each good line means, and a clear refusal with the line number for
// every bad one.
#include "drivers/netlog/scenario.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>

#include "tests/platform/temp_dir.h"

namespace {

using netlog::ParseScenario;
using netlog::ParseScenarioLine;
using netlog::ReadScenarioFile;
using netlog::ScenarioFile;
using netlog::ScenarioReport;

// Parses one line that must hold a report. A failure is recorded as a non-fatal expectation and
// the default-built report is still returned, so the caller keeps running and reports its own
// mismatches.
ScenarioReport Parse(std::string_view line) {
  ScenarioReport r;
  bool has = false;
  platform::Status s = ParseScenarioLine(line, &r, &has);
  EXPECT_TRUE(s.ok()) << line << ": " << s.ToString();
  EXPECT_TRUE(has) << line;
  return r;
}

// at is given in seconds and stored in milliseconds, so 1.5 gives 1500. dir=send gives 1, and
// fields not given keep their defaults: an empty conn2 and a repeat of 1.
TEST(ScenarioLineTest, GoodLines) {
  ScenarioReport r = Parse("at=1.5 dir=send bytes=1500 conn=GPRS prog=\\Windows\\a.exe");
  EXPECT_EQ(r.at_ms, 1500u);
  EXPECT_EQ(r.direction, 1u);
  EXPECT_EQ(r.bytes, 1500u);
  EXPECT_EQ(r.conn, "GPRS");
  EXPECT_EQ(r.prog, "\\Windows\\a.exe");
  EXPECT_EQ(r.conn2, "");
  EXPECT_EQ(r.repeat, 1u);

  // One line accepts leading blanks, a TAB between fields, the largest 32-bit byte count, quoted
  // values and a comment after the last field. dir=recv gives 0.
  r = Parse(
      "  at=0\tdir=recv bytes=4294967295 conn=\"My GPRS #2\" prog=\"\\Program Files\\X\\X.exe\"  # "
      "c");
  EXPECT_EQ(r.at_ms, 0u);
  EXPECT_EQ(r.direction, 0u);
  EXPECT_EQ(r.bytes, 4294967295u);
  EXPECT_EQ(r.conn, "My GPRS #2") << "a quoted value keeps blanks and #";
  EXPECT_EQ(r.prog, "\\Program Files\\X\\X.exe");

  // Fields may come in any order, a trailing carriage return is dropped, and the optional second
  // connection, adapter and repeat fields are read.
  r = Parse("bytes2=20 conn2=Other dir=2 conn=A bytes=1 at=3 prog2=\\b.exe adapter=1 repeat=7\r");
  EXPECT_EQ(r.direction, 2u) << "a raw direction value";
  EXPECT_EQ(r.conn2, "Other");
  EXPECT_EQ(r.bytes2, 20u);
  EXPECT_EQ(r.prog2, "\\b.exe");
  EXPECT_EQ(r.adapter, 1u);
  EXPECT_EQ(r.repeat, 7u);

  // Hexadecimal numbers are accepted for dir and bytes.
  EXPECT_EQ(Parse("at=0.0005 dir=0x10 bytes=0x10 conn=\"\"").conn, "")
      << "an empty name is allowed";
  // 0.0015 s is 1.5 ms, which comes out as 2.
  EXPECT_EQ(Parse("at=0.0015 dir=send bytes=1 conn=").at_ms, 2u) << "rounded to the millisecond";
  // 4294967 s is 4294967000 ms, the largest whole second that still fits under 4294967295. One
  // second more is refused among the bad lines below.
  EXPECT_EQ(Parse("at=4294967 dir=send bytes=1 conn=x").at_ms, 4294967000u);
  // 254 bytes is the longest name accepted; 255 is refused below.
  EXPECT_EQ(Parse("at=1 dir=send bytes=1 conn=" + std::string(254, 'n')).conn.size(), 254u);
}

// has starts true so the test sees the parser clear it. A line holding only a carriage return
// counts as blank.
TEST(ScenarioLineTest, BlankAndCommentLinesHoldNoReport) {
  for (std::string_view line : {"", "   \t", "# at=1 dir=send", "   # comment", "\r"}) {
    ScenarioReport r;
    bool has = true;
    EXPECT_TRUE(ParseScenarioLine(line, &r, &has).ok()) << line;
    EXPECT_FALSE(has) << line;
  }
}

// Each bad line must give kInvalidArgument, and only a fragment of the message is checked, so each
// fragment must stay somewhere in its message.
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
  // Text with no lines is a valid, empty scenario.
  EXPECT_TRUE(ParseScenario("").ok());
}

// Here lines end in CRLF. The bad third line refuses the whole file although the line after it is
// good.
TEST(ScenarioFileTest, OneBadLineRefusesTheFileNamingTheLine) {
  auto reports = ParseScenario(
      "at=0 dir=send bytes=1 conn=a\r\n"
      "# fine\r\n"
      "at=1 dir=sideways bytes=1 conn=a\r\n"
      "at=2 dir=send bytes=1 conn=a\r\n");
  ASSERT_FALSE(reports.ok());
  // rfind starting at position 0 can only match at the start, so this checks that the message
  // begins with the line number.
  EXPECT_EQ(reports.status().message().rfind("line 3: ", 0), 0u) << reports.status().message();
}

TEST(ScenarioFileTest, ALineLongerThanTheLimitRefusesTheFile) {
  // The comment is exactly kMaxScenarioLineBytes long, not counting its line break, and is
  // accepted. One byte more is refused, and the message gives the limit as 8192.
  const std::string at_limit = "#" + std::string(netlog::kMaxScenarioLineBytes - 1, 'x');
  EXPECT_TRUE(ParseScenario("at=0 dir=send bytes=1 conn=a\n" + at_limit + "\n").ok());
  auto reports = ParseScenario("at=0 dir=send bytes=1 conn=a\n" + at_limit + "x\n");
  ASSERT_FALSE(reports.ok());
  EXPECT_EQ(reports.status().message(), "line 2: the line is longer than 8192 bytes");
}

// Reading from files: the same reports as from the text, and a clear refusal of a file that is
// not one, before reading it all (a device may never end).
class ScenarioReadTest : public ::testing::Test {
 protected:
  // Binary mode keeps "\r\n" as written. The temporary stream is flushed and closed at the end of
  // its statement, before the path is handed back.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Fails the test instead of hanging when the read does not end.
  static platform::Result<std::vector<ScenarioReport>> ReadWithin5s(const std::string& path) {
    // The read runs on a thread of its own so that a read that blocks can be timed out here.
    auto read = std::async(std::launch::async, [path] { return ReadScenarioFile(path); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": the read did not end";
      // Returning would not help: the destructor of a future made by std::async waits for its
      // thread, so a read that never ends would hang the test. Aborting ends the whole process
      // instead.
      std::abort();
    }
    return read.get();
  }

  // Temporary directory holding every file the fixture writes.
  platform::TempDir dir_;
};

// The first line ends in CRLF. Each comment line after it holds as many dashes as the text's size
// so far modulo 7000, so line lengths vary from short to nearly 7000 bytes until the text is 100
// bytes short of 64 KiB.
TEST_F(ScenarioReadTest, AFileGivesWhatItsTextGives) {
  // Lines of every length around the read block, one of them crossing its end.
  std::string text = "at=1 dir=send bytes=1 conn=a\r\n";
  while (text.size() < 64 * 1024 - 100) text += "# " + std::string(text.size() % 7000, '-') + "\n";
  // A comment line exactly at the line limit, the longest a file may hold.
  text += "#" + std::string(netlog::kMaxScenarioLineBytes - 1, '=') + "\n";
  // This report is the last line but sorts first, since its time is 0.
  text += "at=0 dir=recv bytes=2 conn=\"b c\"";  // no line end at the end
  auto from_file = ReadWithin5s(Write("s.txt", text));
  auto from_text = ParseScenario(text);
  ASSERT_TRUE(from_file.ok()) << from_file.status().ToString();
  ASSERT_TRUE(from_text.ok());
  // The whole vectors must be equal, line numbers included, so the file reader must count lines as
  // the text parser does.
  EXPECT_EQ(*from_file, *from_text);
  ASSERT_EQ(from_file->size(), 2u);
  EXPECT_EQ((*from_file)[0].conn, "b c");

  // An empty file reads as an empty, successful list.
  auto empty = ReadWithin5s(Write("empty.txt", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// Each path must be refused alike by the whole-file reader and by ScenarioFile::Open, with the
// path put before the message and kInvalidArgument even for a missing file.
TEST_F(ScenarioReadTest, UnusableFilesAreRefusedNamingTheFile) {
  // Opening a FIFO for reading waits for a writer, and none ever comes here, so the readers must
  // refuse it without waiting, or ReadWithin5s aborts.
  ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  // A line without end, much longer than a read block.
  std::string endless = "at=0 dir=send bytes=1 conn=a\n" + std::string(1 << 20, '\0');
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"/dev/zero", "/dev/zero: not a regular file (a device)"},
      {dir_.File("fifo"), dir_.File("fifo") + ": not a regular file (a pipe)"},
      {dir_.path(), dir_.path() + ": not a regular file (a directory)"},
      {dir_.File("missing"), dir_.File("missing") + ": No such file or directory"},
      {Write("long.txt", endless),
       dir_.File("long.txt") + ": line 2: the line is longer than 8192 bytes"},
      {Write("bad.txt", "# fine\nat=1 dir=send bytes=x conn=a\n"),
       dir_.File("bad.txt") + ": line 2: bytes=x is not a number from 0 to 4294967295"},
  };
  // long.txt must be refused at its second line as soon as 8192 bytes have passed, not after its
  // whole megabyte of NUL bytes is read.
  for (const Case& c : cases) {
    auto read = ReadWithin5s(c.path);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.code(), platform::ErrorCode::kInvalidArgument) << c.path;
    EXPECT_EQ(read.status().message(), c.message);
    // The streaming reader is held to the very same message.
    auto played = ScenarioFile::Open(c.path);
    ASSERT_FALSE(played.ok()) << c.path;
    EXPECT_EQ(played.status().message(), c.message);
  }
}

// Calls Next until it returns false. The error it leaves must be empty, so stopping means the file
// ended.
std::vector<ScenarioReport> PlayAll(ScenarioFile& file) {
  std::vector<ScenarioReport> played;
  ScenarioReport r;
  std::string error;
  while (file.Next(&r, &error)) played.push_back(r);
  EXPECT_EQ(error, "");
  return played;
}

// A file played as it is read gives the reports of its text, in the same order, whether its lines
// are in order of time or not.
TEST_F(ScenarioReadTest, APlayedFileGivesWhatItsTextGives) {
  // The first text is in time order, with a blank line and no final line break. The second is out
  // of order, ends its lines in CRLF and has two reports at the same time.
  const std::string texts[] = {
      "# in order\n"
      "at=0 dir=recv bytes=1 conn=a prog=\\Windows\\x.exe\n"
      "at=0 dir=send bytes=2 conn=b repeat=3\n"
      "\n"
      "at=1.5 dir=recv bytes=3 conn=c conn2=d bytes2=4 prog2=\\Windows\\y.exe",
      "at=2 dir=send bytes=1 conn=c prog=\\Windows\\y.exe\r\n"
      "at=1 dir=send bytes=2 conn=a repeat=2\r\n"
      "# between\r\n"
      "at=1 dir=send bytes=3 conn=b prog=\\Windows\\x.exe prog2=\\Windows\\y.exe conn2=e "
      "bytes2=1\r\n"
      "at=0 dir=recv bytes=4 conn=d\r\n",
  };
  // Programs are listed once each, prog2 included, in the order the file first names them and not
  // in time order. In the second text y comes first from its first line, although that line plays
  // last.
  const std::vector<std::string> programs[] = {{"\\Windows\\x.exe", "\\Windows\\y.exe"},
                                               {"\\Windows\\y.exe", "\\Windows\\x.exe"}};
  for (int i = 0; i < 2; ++i) {
    // Each pass overwrites s.txt with the next text.
    auto file = ScenarioFile::Open(Write("s.txt", texts[i]));
    ASSERT_TRUE(file.ok()) << file.status().ToString();
    auto expected = ParseScenario(texts[i]);
    ASSERT_TRUE(expected.ok());
    uint64_t total = 0;
    for (ScenarioReport& r : *expected) {
      r.line = 0;  // a played report does not carry its line number
      // total sums repeat over all reports: 1 + 3 + 1 = 5 for the first text and 1 + 2 + 1 + 1 = 5
      // for the second.
      total += r.repeat;
    }
    // The played order must match the sorted parse, so an out-of-order file is still played by
    // time.
    EXPECT_EQ(PlayAll(**file), *expected) << texts[i];
    EXPECT_EQ((*file)->total(), total);
    EXPECT_EQ((*file)->programs(), programs[i]);
  }
}

// A long scenario is played as it is read: the heap does not grow with the file (one of 167 MB
// took 960 MB and sent nothing for 30 s while all of it was read into memory first).
TEST_F(ScenarioReadTest, ALongFileIsPlayedWithoutHoldingIt) {
  constexpr int kLines = 100000;
  // Both passes write the same kinds of lines; the second puts their times out of order.
  for (bool in_order : {true, false}) {
    std::string path = dir_.File(in_order ? "ordered.txt" : "shuffled.txt");
    {
      std::ofstream out(path);
      for (int i = 0; i < kLines; ++i) {
        // 7919 has no factor 2 or 5, so i * 7919 modulo 100000 takes each value from 0 to 99999
        // exactly once. Every time appears once, shuffled.
        int at = in_order ? i : (i * 7919) % kLines;
        // at / 1000.0 seconds turns back into at milliseconds. The names cycle over 10 connections
        // and 3 programs.
        out << "at=" << at / 1000.0 << " dir=recv bytes=1460 conn=\"GPRS " << i % 10
            << "\" prog=\"\\Program Files\\App\\App" << i % 3 << ".exe\"\n";
      }
    }
    // uordblks is the glibc heap's count of bytes in use. The baseline is taken before Open, so
    // everything the player holds counts.
    const size_t before = mallinfo2().uordblks;
    size_t peak = before;
    auto file = ScenarioFile::Open(path);
    ASSERT_TRUE(file.ok()) << file.status().ToString();
    ScenarioReport r;
    std::string error;
    int played = 0;
    uint32_t last_at = 0;
    while ((*file)->Next(&r, &error)) {
      // Reports must come out in nondecreasing time in both passes.
      EXPECT_GE(r.at_ms, last_at);
      last_at = r.at_ms;
      // The heap is sampled every 1000 reports.
      if (++played % 1000 == 0) peak = std::max(peak, mallinfo2().uordblks);
    }
    EXPECT_EQ(played, kLines);
    // Each line has the default repeat of 1, so total equals the line count.
    EXPECT_EQ((*file)->total(), uint64_t{kLines});
    // Out of order, the order itself is kept: 16 bytes a line.
    const size_t allowed = (in_order ? 0 : 16 * kLines * 2) + 512 * 1024;
    // In order, only 512 KiB may be added. Out of order, 2 * 16 * 100000 + 524288 = 3724288 bytes
    // may be added. Both are far below the several megabytes of the file.
    EXPECT_LT(peak - before, allowed) << (in_order ? "in order" : "out of order");
  }
}

}  // namespace
