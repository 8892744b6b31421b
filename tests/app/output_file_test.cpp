#include "app/output_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tb_output_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, TheTargetChangesOnlyWhenTheWholeFileIsCommitted) {
  const fs::path target = dir_ / "report.txt";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(target, nullptr)) << file.error();
    ASSERT_TRUE(file.Write("half of a new"));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Entries(), 2u);  // the target and the new file beside it
  }
  // Never committed: the new file is gone, the old one as it was.
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(), 1u);

  OutputFile file;
  ASSERT_TRUE(file.Open(target, nullptr));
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
  EXPECT_TRUE(fs::is_fifo(pipe));

  // A folder that does not exist: the system's reason, nothing made.
  OutputFile file;
  EXPECT_FALSE(file.Open(dir_ / "none" / "report.txt", nullptr));
  EXPECT_EQ(file.error(), "No such file or directory");
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(Entries(), 3u);
}

}  // namespace
}  // namespace app
