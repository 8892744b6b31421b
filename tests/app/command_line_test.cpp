/*
 * Runs RunCommandLine end to end on a throwaway device folder that holds a fixed profile, registry
 * settings and a checked-in history file. It compares the report and chart outputs with checked-in
 * golden files and checks that bad usage and run-time failures give different exit codes. It also
 * checks that a failed write, such as on a full disk, leaves an existing target untouched.
 * OutputFileTest tests the writer behind those outputs on its own: the new content goes to a file
 * beside the target, that file is removed unless committed, and links, pipes and missing folders
 * are each handled their own way.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/output_file.h"
#include "common/settings.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/registry/sqlite_registry.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::linux_backend::DeviceRoot;
using platform::linux_backend::SqliteRegistry;

// Binary mode keeps CR LF and code-page bytes as they are, so byte-for-byte comparisons hold.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A device with a fixed zone and locale, profile 1 on a tariff with 10 KB blocks and a daily
// online price, payment day 15, and the checked-in history file.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; dir_ takes
    // the name it made.
    char pattern[] = "/tmp/tb_app_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    auto root = DeviceRoot::Open(dir_);
    ASSERT_TRUE(root.ok());
    platform::DeviceProfile profile = root.value()->profile();
    // The zone, locale and code page are fixed so the golden outputs do not depend on the machine
    // running the test.
    profile.time_zone = "Europe/Berlin";
    profile.locale = "de-DE";
    profile.ansi_code_page = 1252;
    ASSERT_TRUE(root.value()->SaveProfile(profile).ok());
    auto registry = SqliteRegistry::Open(root.value()->RegistryPath());
    ASSERT_TRUE(registry.ok());
    {
      common::SettingsKey key = common::ProfileKey(*registry.value(), 1);
      key.WriteText("currenttariff", "1 0.49 1 9.95 0.1 2 0 2|Golden");
      key.WriteDword("paymentday", 15);
    }
    const fs::path folder = fs::path(dir_) / "fs/Program Files/Tallyband";
    fs::create_directories(folder);
    // TB_SOURCE_DIR points into the source tree, so the checked-in history is found wherever the
    // test is built.
    fs::copy_file(fs::path(TB_SOURCE_DIR) / "tests/app/data/golden_history.dat",
                  folder / "Tallyband.dat");
  }
  // Removes the whole device folder, including any report or chart files written into it.
  void TearDown() override { fs::remove_all(dir_); }

  // Every call is pointed at this test's device by prepending "--device dir_". Standard output and
  // error go to temporary files that are read back after the run. Standard output is thrown away
  // unless `out` is given, and err_ is refreshed on every call.
  int Run(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {"--device", dir_});
    std::FILE* out_file = std::tmpfile();
    std::FILE* err_file = std::tmpfile();
    const int code = RunCommandLine(args, out_file, err_file);
    auto read = [](std::FILE* f) {
      std::string text;
      // RunCommandLine leaves the file position at the end, so it must be rewound before reading.
      std::rewind(f);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
      return text;
    };
    if (out)
      *out = read(out_file);
    else
      std::fclose(out_file);
    err_ = read(err_file);
    return code;
  }

  std::string dir_;
  std::string err_;
};

TEST_F(CommandLineTest, ReportMatchesTheCheckedInHtmlAndTextByteForByte) {
  const fs::path html = fs::path(dir_) / "report.html";
  const fs::path text = fs::path(dir_) / "report.txt";
  // Both the HTML and the text report are written by a single run.
  ASSERT_EQ(Run({"report", "--from", "2026-02-20", "--to", "2026-04-05", "--html", html.string(),
                 "--text", text.string()}),
            kExitOk)
      << err_;
  const fs::path golden = fs::path(TB_SOURCE_DIR) / "tests/app/data";
  // With TB_UPDATE_GOLDEN set, the new outputs first overwrite the checked-in files, so the
  // comparisons below pass and the new goldens can be checked in.
  if (getenv("TB_UPDATE_GOLDEN")) {
    fs::copy_file(html, golden / "golden_report.html", fs::copy_options::overwrite_existing);
    fs::copy_file(text, golden / "golden_report.txt", fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(ReadFile(html), ReadFile(golden / "golden_report.html"));
  EXPECT_EQ(ReadFile(text), ReadFile(golden / "golden_report.txt"));
  // The export is in the device's code page: the euro sign is the one byte 0x80 of 1252.
  EXPECT_NE(ReadFile(text).find(" \x80|"), std::string::npos);

  std::string json;
  // "-" as the output path sends the JSON to standard output, which `json` captures.
  ASSERT_EQ(Run({"report", "--from", "2026-02-20", "--to", "2026-04-05", "--json", "-"}, &json),
            kExitOk);
  // rfind with position 0 checks a prefix: the JSON must start with the "from" field.
  EXPECT_EQ(json.rfind("{\"from\":", 0), 0u);
  EXPECT_NE(json.find("\"months\":[{\"year\":2026,\"month\":2,"), std::string::npos);
}

TEST_F(CommandLineTest, ChartWritesAPictureOfTheControlsSize) {
  const fs::path png = fs::path(dir_) / "chart.png";
  for (const char* period : {"hour", "day", "month"}) {
    SCOPED_TRACE(period);
    ASSERT_EQ(Run({"chart", "--period", period, "--date", "2026-03-05", "--money", "--png",
                   png.string(), "--dpi", "192"}),
              kExitOk)
        << err_;
    const std::string bytes = ReadFile(png);
    ASSERT_GT(bytes.size(), 24u);
    // Bytes 1 to 3 of the PNG signature read "PNG".
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Reads a big-endian 32-bit value; in a PNG the header's width and height sit at byte offsets
    // 16 and 20.
    auto be32 = [&](size_t at) {
      return (unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 |
             (unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3];
    };
    // At --dpi 192 the picture is 472 by 380 pixels for each of the three periods.
    EXPECT_EQ(be32(16), 472);
    EXPECT_EQ(be32(20), 380);
  }
  // An explicit --size is accepted; only the exit code is checked here.
  ASSERT_EQ(Run({"chart", "--period", "day", "--date", "2026-03-05", "--png", png.string(),
                 "--size", "300x200"}),
            kExitOk);
}

// A small disk mounted for one test and let go at its end.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir);
    // Mounting needs privilege; on failure the reason is kept for the skip message instead of
    // failing the test.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    // MNT_DETACH lets the unmount go through even while a file on the disk is still open.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(CommandLineTest, AFullDiskLeavesTheFileThereAsItWasAndNothingBeside) {
  const fs::path disk = fs::path(dir_) / "disk";
  SmallDisk mount(disk);
  if (!mount.mounted()) {
    // GTEST_SKIP returns from the test body, so nothing below runs without the small disk.
    GTEST_SKIP() << "a 64 KB tmpfs cannot be mounted here (" << mount.error()
                 << "); the full disk needs root";
  }
  const fs::path old = disk / "report";
  std::ofstream(old) << "the report of last month\n";
  // The disk is full: only the old file's own page would come free if it were cut short.
  std::ofstream(disk / "filler") << std::string(60 * 1024, 'x');
  // Every case aims at the same old file through a different output: text, HTML, JSON, JSON on
  // standard output beside a text file, and a chart picture.
  const std::vector<std::string> kCases[] = {
      {"report", "--from", "2026-02-20", "--to", "2026-04-05", "--text", old.string()},
      {"report", "--from", "2026-02-20", "--to", "2026-04-05", "--html", old.string()},
      {"report", "--from", "2026-02-20", "--to", "2026-04-05", "--json", old.string()},
      {"report", "--from", "2026-02-20", "--to", "2026-04-05", "--json", "-", "--text",
       old.string()},
      {"chart", "--period", "day", "--date", "2026-03-05", "--png", old.string(), "--dpi", "192"},
  };
  for (const auto& args : kCases) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(args), kExitError);
    // The message names the target path followed by the system's reason for the failure.
    EXPECT_EQ(err_, "Tallyband: " + old.string() + ": No space left on device\n");
    EXPECT_EQ(ReadFile(old), "the report of last month\n");
    std::vector<std::string> names;
    // Listing the folder shows that no temporary file was left beside the target.
    for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "report"}));
  }
  // With room again the report takes the old one's place.
  fs::remove(disk / "filler");
  // Once the filler is removed the first case succeeds, and the result equals the golden text,
  // which comes from the same date range.
  ASSERT_EQ(Run(kCases[0]), kExitOk) << err_;
  EXPECT_EQ(ReadFile(old), ReadFile(fs::path(TB_SOURCE_DIR) / "tests/app/data/golden_report.txt"));
}

// Usage errors give kExitUsage: no arguments, an unknown command, a missing or malformed --from,
// an impossible date, no output or two outputs on "-", --profile 6, an option without its value,
// --png for a report, period "week", a chart without --png, --dpi 120 and --size 0x10. An
// unwritable path gives kExitError, and a valid report gives kExitOk.
TEST_F(CommandLineTest, BadUsageGivesTwoAndFailuresOne) {
  const std::string file = (fs::path(dir_) / "out.txt").string();
  const struct {
    std::vector<std::string> args;
    int code;
  } kCases[] = {
      {{}, kExitUsage},
      {{"draw"}, kExitUsage},
      {{"report", "--to", "2026-03-01", "--text", "-"}, kExitUsage},
      {{"report", "--from", "2026-3-1", "--to", "2026-03-01", "--text", "-"}, kExitUsage},
      {{"report", "--from", "2026-02-30", "--to", "2026-03-01", "--text", "-"}, kExitUsage},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01"}, kExitUsage},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01", "--text", "-", "--html", "-"},
       kExitUsage},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01", "--text", file, "--profile", "6"},
       kExitUsage},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01", "--text"}, kExitUsage},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01", "--png", file}, kExitUsage},
      {{"chart", "--period", "week", "--date", "2026-03-01", "--png", file}, kExitUsage},
      {{"chart", "--period", "day", "--date", "2026-03-01"}, kExitUsage},
      {{"chart", "--period", "day", "--date", "2026-03-01", "--png", file, "--dpi", "120"},
       kExitUsage},
      {{"chart", "--period", "day", "--date", "2026-03-01", "--png", file, "--size", "0x10"},
       kExitUsage},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01", "--text", dir_ + "/no/such/file"},
       kExitError},
      {{"report", "--from", "2026-03-01", "--to", "2026-03-01", "--text", file}, kExitOk},
  };
  for (const auto& c : kCases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(c.args), c.code);
    if (c.code != kExitOk) {
      // Every failing run must start its standard error with the program's "Tallyband: " prefix.
      EXPECT_EQ(err_.rfind("Tallyband: ", 0), 0u) << err_;
    }
  }
  // A device folder that does not exist is an error, and none is made.
  std::FILE* sink = std::tmpfile();
  // RunCommandLine is called directly because Run would prepend the real device folder; standard
  // output and error share one sink.
  EXPECT_EQ(RunCommandLine({"--device", dir_ + "/none", "report", "--from", "2026-03-01", "--to",
                            "2026-03-01", "--text", "-"},
                           sink, sink),
            kExitError);
  std::fclose(sink);
  // The missing device folder must not be created as a side effect of the failed run.
  EXPECT_FALSE(fs::exists(dir_ + "/none"));
}

// The writer under the outputs alone.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tb_output_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Counts the entries in dir_, which shows whether the writer's temporary file is present beside
  // the target.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, TheTargetChangesOnlyWhenTheWholeFileIsCommitted) {
  const fs::path target = dir_ / "report.txt";
  std::ofstream(target) << "old";
  // Unusual permissions are set so the check after Commit can show that the replacement kept them.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    // This OutputFile goes out of scope at the closing brace without Commit.
    OutputFile file;
    ASSERT_TRUE(file.Open(target, nullptr)) << file.error();
    ASSERT_TRUE(file.Write("half of a new"));
    EXPECT_EQ(ReadFile(target), "old");
    // While the file is open, the new content lives in a second entry and the target still reads
    // "old".
    EXPECT_EQ(Entries(), 2u);  // the target and the new file beside it
  }
  // Never committed: the new file is gone, the old one as it was.
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(), 1u);

  OutputFile file;
  ASSERT_TRUE(file.Open(target, nullptr));
  // Several Writes add up before one Commit makes them the target's content.
  ASSERT_TRUE(file.Write("new ") && file.Write("report"));
  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_EQ(ReadFile(target), "new report");
  EXPECT_EQ(Entries(), 1u);
  // The replaced file keeps its permissions.
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputFileTest, LinksDevicesAndMissingFolders) {
  // A link: the file it names is replaced, the link stays a link.
  const fs::path real = dir_ / "real.txt";
  const fs::path link = dir_ / "link.txt";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(link, nullptr) && file.Write("new") && file.Commit()) << file.error();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "new");

  // What is not a regular file (a device such as /dev/null, a pipe) is written in place.
  const fs::path pipe = dir_ / "pipe";
  // Opening a fifo for writing blocks until a reader opens it, so the reader runs on its own
  // thread before Open.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] { piped = ReadFile(pipe); });
  {
    OutputFile file;
    EXPECT_TRUE(file.Open(pipe, nullptr) && file.Write("through") && file.Commit())
        << file.error();
  }
  reader.join();
  EXPECT_EQ(piped, "through");
  // Still a fifo afterwards: the writer did not replace it with a regular file.
  EXPECT_TRUE(fs::is_fifo(pipe));

  // A folder that does not exist: the system's reason, nothing made.
  OutputFile file;
  // Open fails with the system's reason in error(), and Commit after a failed Open returns false.
  EXPECT_FALSE(file.Open(dir_ / "none" / "report.txt", nullptr));
  EXPECT_EQ(file.error(), "No such file or directory");
  EXPECT_FALSE(file.Commit());
  // Only real.txt, link.txt and pipe remain: nothing was made for the missing folder.
  EXPECT_EQ(Entries(), 3u);
}

}  // namespace
}  // namespace app
