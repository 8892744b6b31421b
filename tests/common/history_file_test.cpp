/*
 * Tests the traffic history: twelve-byte records, appending to a file, streamed reading with an
 * optional pending record at the end, owner-only file permissions, and HistoryStore, which picks a
 * file per profile from registry settings and maps phone-style paths onto the local disk. Every
 * test works inside its own TempDir; the store tests use an in-memory registry whose product key
 * is created in SetUp. A reader fixes its record count when opened, ignores a partial trailing
 * record, and gives the pending record after the file's records.
 */
#include "common/history_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/testing/memory_registry.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegValue;

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  // The folder comes from mkdtemp and is removed with everything in it when the test object ends,
  // ignoring errors.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tb_history_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Expected file bytes are built with the same encoder that the file code uses, so the tests
// compare against the real record layout.
std::string Encoded(const HistoryRecord& r) {
  unsigned char b[kHistoryRecordSize];
  EncodeHistoryRecord(r, b);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

// Reads until ReadRecord returns false; any pending record comes out last.
std::vector<HistoryRecord> ReadAll(HistoryReader& reader) {
  std::vector<HistoryRecord> out;
  HistoryRecord r;
  while (reader.ReadRecord(&r)) out.push_back(r);
  return out;
}

TEST(HistoryRecordTest, TwelveBytesLittleEndianTimeReceivedSent) {
  // Every byte value is distinct, so the expected string shows the field order time, received,
  // sent, each stored least significant byte first.
  HistoryRecord r{0x04030201, 0x08070605, 0x0C0B0A09};
  EXPECT_EQ(Encoded(r), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12));
  EXPECT_EQ(DecodeHistoryRecord(reinterpret_cast<const unsigned char*>(Encoded(r).data())), r);
  // Values with the top bit set survive the round trip, so the fields are handled as unsigned
  // 32-bit numbers.
  HistoryRecord high{0xFFFFFFFF, 0x80000000, 1};
  std::string b = Encoded(high);
  EXPECT_EQ(DecodeHistoryRecord(reinterpret_cast<const unsigned char*>(b.data())), high);
}

TEST(PendingRecordTest, YieldedOnlyWithTimeAndNonZeroSum) {
  struct Case {
    uint32_t last_time, received, sent;
    // A record is yielded only with a non-zero last_time and a non-zero received + sent modulo
    // 2^32: 0xFFFFFFFF + 1 wraps to 0 and gives none, 0xFFFFFFFF + 2 wraps to 1 and gives one.
    bool yielded;
  } cases[] = {
      {0, 500, 20, false},           // never started
      {7200, 0, 0, false},           // nothing pending
      {7200, 0xFFFFFFFF, 1, false},  // wraps to 0 modulo 2^32
      {7200, 0x80000000, 0x80000000, false},
      {7200, 1, 0, true},
      {7200, 0, 1, true},
      {7200, 0xFFFFFFFF, 2, true},
  };
  for (const Case& c : cases) {
    auto pending = PendingRecord(c.last_time, c.received, c.sent);
    EXPECT_EQ(pending.has_value(), c.yielded) << c.last_time << " " << c.received << " " << c.sent;
    if (pending) {
      EXPECT_EQ(*pending, (HistoryRecord{c.last_time, c.received, c.sent}));
    }
  }
}

class HistoryFileTest : public ::testing::Test {
 protected:
  fs::path File(const char* name = "Tallyband.dat") const { return dir_.path() / name; }

  TempDir dir_;
};

// An interrupted append left 1 byte: readers see two records, the next append writes at 24.
TEST_F(HistoryFileTest, PartialTailIsIgnoredAndOverwritten) {
  HistoryRecord a{3600, 100, 10}, b{7200, 200, 20}, c{10800, 300, 30};
  // 12 + 12 + 1 = 25 bytes: two whole records and one stray byte.
  WriteBytes(File(), Encoded(a) + Encoded(b) + "\x7F");
  ASSERT_EQ(fs::file_size(File()), 25u);

  HistoryReader reader = HistoryReader::Open(File().string(), std::nullopt);
  // 25 / 12 rounded down is 2, so the stray byte is not counted.
  EXPECT_EQ(reader.count(), 2u);
  EXPECT_EQ(ReadAll(reader), (std::vector<HistoryRecord>{a, b}));

  // The append starts at offset 24 and writes over the stray byte, so the file ends at 36 bytes.
  ASSERT_TRUE(AppendRecordToFile(File().string(), c).ok());
  EXPECT_EQ(ReadBytes(File()), Encoded(a) + Encoded(b) + Encoded(c));
}

TEST_F(HistoryFileTest, AppendCreatesFoldersAndFileAndKeepsOrder) {
  // None of these folders exist yet, so the first append must create the whole chain.
  fs::path deep = dir_.path() / "Program Files" / "Tallyband" / "Tallyband.dat";
  std::vector<HistoryRecord> written;
  for (uint32_t i = 1; i <= 3; ++i) {
    written.push_back({i * 3600, i, i * 2});
    ASSERT_TRUE(AppendRecordToFile(deep.string(), written.back()).ok());
  }
  // The pending record passed at open follows the three records from the file, giving a count of
  // 4.
  HistoryReader reader = HistoryReader::Open(deep.string(), HistoryRecord{4 * 3600, 9, 9});
  EXPECT_EQ(reader.count(), 4u);
  written.push_back({4 * 3600, 9, 9});
  EXPECT_EQ(ReadAll(reader), written);
}

TEST_F(HistoryFileTest, AppendFailureIsReportedAndChangesNothing) {
  // "plain" is a file, so a path that uses it as a folder cannot be created; a path that names a
  // folder cannot be appended to; in both cases the existing bytes stay as they were.
  WriteBytes(File("plain"), "x");
  platform::Status s = AppendRecordToFile((File("plain") / "Tallyband.dat").string(), {3600, 1, 1});
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.message().empty());
  fs::create_directory(File("folder"));
  EXPECT_FALSE(AppendRecordToFile(File("folder").string(), {3600, 1, 1}).ok());
  EXPECT_EQ(ReadBytes(File("plain")), "x");
}

// The history is its owner's alone: a new file is made so, one left readable by others is
// tightened by the next append or read, and its records stay.
TEST_F(HistoryFileTest, OnlyItsOwnerMayReadTheFile) {
  // With umask 022 a new file would be readable by group and others, so the expected 0600 shows
  // the append sets the mode itself; the old umask is restored at the end.
  mode_t old_umask = ::umask(022);
  auto mode = [&] { return fs::status(File()).permissions() & fs::perms::mask; };
  ASSERT_TRUE(AppendRecordToFile(File().string(), {3600, 1, 1}).ok());
  EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
  for (bool by_append : {true, false}) {
    // Each round first loosens the file to 0644, then checks that an append or a reader open alone
    // brings it back to 0600.
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    if (by_append) {
      ASSERT_TRUE(AppendRecordToFile(File().string(), {7200, 2, 2}).ok());
    } else {
      HistoryReader reader = HistoryReader::Open(File().string(), std::nullopt);
      EXPECT_EQ(reader.count(), 2u);
    }
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write) << by_append;
  }
  // Changing the permissions leaves the two appended records untouched.
  EXPECT_EQ(ReadBytes(File()), Encoded({3600, 1, 1}) + Encoded({7200, 2, 2}));
  ::umask(old_umask);
}

// Missing or unreadable files count as empty; the pending record still follows.
TEST_F(HistoryFileTest, UnreadableFileReadsAsEmpty) {
  fs::create_directory(File("a_folder"));
  // A missing file and a path that is a folder both read as zero records, and a second read still
  // returns false.
  for (fs::path p : {File("missing.dat"), File("a_folder")}) {
    HistoryReader empty = HistoryReader::Open(p.string(), std::nullopt);
    EXPECT_EQ(empty.count(), 0u);
    HistoryRecord r;
    EXPECT_FALSE(empty.ReadRecord(&r));
    EXPECT_FALSE(empty.ReadRecord(&r));

    HistoryReader pending_only = HistoryReader::Open(p.string(), HistoryRecord{3600, 5, 6});
    EXPECT_EQ(pending_only.count(), 1u);
    EXPECT_EQ(ReadAll(pending_only), (std::vector<HistoryRecord>{{3600, 5, 6}}));
  }
}

// Many blocks, and a file that grows or shrinks while the reader is open: the reader keeps the
// count it computed at open, skips what vanished, and still ends with the pending record.
TEST_F(HistoryFileTest, StreamsManyBlocksAndKeepsItsCount) {
  const uint32_t kRecords = 12'000;  // a little over two read blocks
  std::string bytes;
  // ~i makes the sent field differ from the received field in every bit, so a mixed-up field would
  // show.
  for (uint32_t i = 0; i < kRecords; ++i) bytes += Encoded({i * 3600, i, ~i});
  WriteBytes(File(), bytes);

  HistoryReader reader = HistoryReader::Open(File().string(), HistoryRecord{1, 2, 3});
  // This record arrives after the reader opened, so the count stays 12000 plus the pending one.
  ASSERT_TRUE(AppendRecordToFile(File().string(), {99, 99, 99}).ok());
  EXPECT_EQ(reader.count(), kRecords + 1);
  std::vector<HistoryRecord> got = ReadAll(reader);
  ASSERT_EQ(got.size(), kRecords + 1);
  for (uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(got[i], (HistoryRecord{i * 3600, i, ~i})) << i;
  EXPECT_EQ(got.back(), (HistoryRecord{1, 2, 3}));
  // Read again: the same records, without the one appended since the reader opened.
  reader.Rewind();
  EXPECT_EQ(ReadAll(reader), got);

  HistoryReader shrinking = HistoryReader::Open(File().string(), HistoryRecord{1, 2, 3});
  HistoryRecord first;
  ASSERT_TRUE(shrinking.ReadRecord(&first));
  // The file is cut to 6000 records plus 5 bytes after one record has been read; the reader gives
  // the remaining 5999 whole records, drops the 5 loose bytes, then gives the pending record.
  fs::resize_file(File(), 6000 * kHistoryRecordSize + 5);
  std::vector<HistoryRecord> rest = ReadAll(shrinking);
  EXPECT_EQ(rest.size(), 6000u - 1 + 1);
  EXPECT_EQ(rest.back(), (HistoryRecord{1, 2, 3}));
}

class HistoryStoreTest : public HistoryFileTest {
 protected:
  HistoryStore Store() {
    // The mapper turns backslashes into slashes and prefixes dir/fs, so "\Program
    // Files\Tallyband\Tallyband.dat" is stored at <dir>/fs/Program Files/Tallyband/Tallyband.dat.
    return HistoryStore(reg_, "\\Program Files\\Tallyband\\", [this](std::string_view phone) {
      std::string rel(phone);
      for (char& ch : rel) ch = ch == '\\' ? '/' : ch;
      return (dir_.path() / "fs").string() + rel;
    });
  }
  void SetProduct(const RegValue& v) {
    ASSERT_TRUE(reg_.SetValue(RegRoot::kLocalMachine, kProductKeyPath, v).ok());
  }

  void SetUp() override {
    // The product key must exist before SetProduct writes values into it.
    ASSERT_TRUE(reg_.CreateKey(RegRoot::kLocalMachine, kProductKeyPath).ok());
  }

  platform::testing::MemoryRegistry reg_;
};

TEST_F(HistoryStoreTest, PathIsTheProfilesFilenameElseTheSharedDefault) {
  HistoryStore store = Store();
  // Profile 1 has no "filename" value, so the shared folder plus Tallyband.dat is used.
  EXPECT_EQ(store.HistoryFilePath(1), "\\Program Files\\Tallyband\\Tallyband.dat");
  {
    SettingsKey p3 = ProfileKey(reg_, 3);
    ASSERT_TRUE(p3.WriteText("filename", "\\My Documents\\work.dat"));
    SettingsKey p4 = ProfileKey(reg_, 4);
    // An empty "filename" is treated the same as a missing one.
    ASSERT_TRUE(p4.WriteText("filename", ""));
  }
  EXPECT_EQ(store.HistoryFilePath(3), "\\My Documents\\work.dat");
  EXPECT_EQ(store.HistoryFilePath(4), "\\Program Files\\Tallyband\\Tallyband.dat");
  // Looking the path up must not invent a "filename" value.
  EXPECT_EQ(reg_.GetValue(RegRoot::kLocalMachine, ProfileKeyPath(1), "filename").code(),
            platform::ErrorCode::kNotFound);
}

TEST_F(HistoryStoreTest, AppendAndOpenGoThroughThePhonePathMapping) {
  HistoryStore store = Store();
  ASSERT_TRUE(store.AppendRecord(2, {3600, 10, 1}).ok());
  EXPECT_EQ(fs::file_size(dir_.path() / "fs/Program Files/Tallyband/Tallyband.dat"), 12u);
  // false asks for no pending record, so only the appended record comes back.
  HistoryReader reader = store.OpenHistory(2, false);
  EXPECT_EQ(ReadAll(reader), (std::vector<HistoryRecord>{{3600, 10, 1}}));
}

// The pending pair is the profile's own: "received"/"sent" for 1, "received3"/"sent3" for 3.
TEST_F(HistoryStoreTest, PendingRecordUsesTheProfilesPairAndCreatesNothing) {
  HistoryStore store = Store();
  ASSERT_TRUE(store.AppendRecord(1, {3600, 10, 1}).ok());
  // lastTime is one value for all profiles; received and sent have no suffix for profile 1 and
  // carry the profile number for the others.
  SetProduct(RegValue::Dword("lastTime", 7200));
  SetProduct(RegValue::Dword("received", 50));
  SetProduct(RegValue::Dword("sent", 5));
  SetProduct(RegValue::Dword("received3", 0xFFFFFFFF));
  SetProduct(RegValue::Dword("sent3", 1));

  HistoryReader one = store.OpenHistory(1, true);
  EXPECT_EQ(one.count(), 2u);
  EXPECT_EQ(ReadAll(one), (std::vector<HistoryRecord>{{3600, 10, 1}, {7200, 50, 5}}));

  HistoryReader without = store.OpenHistory(1, false);
  EXPECT_EQ(without.count(), 1u);

  // 0xFFFFFFFF + 1 wraps to 0, so profile 3 gets no pending record even though lastTime is set.
  HistoryReader three = store.OpenHistory(3, true);  // sum wraps to 0: no pending record
  EXPECT_EQ(three.count(), 1u);
  EXPECT_FALSE(three.has_pending());

  HistoryReader five = store.OpenHistory(5, true);  // pair missing: counts as 0, stays missing
  EXPECT_EQ(five.count(), 1u);
  EXPECT_EQ(reg_.GetValue(RegRoot::kLocalMachine, kProductKeyPath, "received5").code(),
            platform::ErrorCode::kNotFound);
}

}  // namespace
}  // namespace common
