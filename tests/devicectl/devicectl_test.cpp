// devicectl's commands, exit codes and outputs, run as a separate program on a fresh device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/device/device_clock.h"
#include "platform/linux/registry/sqlite_registry.h"

// The process environment, passed to each spawned devicectl so that variables set with setenv
// reach it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What one run left behind; code stays -1 when the program could not be spawned.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DevicectlTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder. The device folder inside it is not created here, so
  // devicectl has to create it on first use.
  void SetUp() override {
    // The build folder: TB_BINARY_DIR, else three levels above this test program
    // (<build>/tests/devicectl/devicectl_test).
    const char* bin = std::getenv("TB_BINARY_DIR");
    fs::path build = bin != nullptr ? fs::path(bin)
                                    : fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
    program_ = build / "devicehost" / "devicectl";
    // Fails at once when the program was not built, instead of in every Run.
    ASSERT_TRUE(fs::exists(program_)) << program_;
    std::string tmpl = (fs::temp_directory_path() / "tb-devicectl-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards tmpl holds the name of the folder it
    // created.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tmp_ = tmpl;
    device_ = tmp_ / "device";
  }
  // Removes the device together with the captured output files.
  void TearDown() override { fs::remove_all(tmp_); }

  // Runs devicectl --device <device> args... and waits for it.
  Outcome Run(std::vector<std::string> args) {
    // The device flag goes before the command words.
    args.insert(args.begin(), {program_.string(), "--device", device_.string()});
    return RunRaw(args);
  }
  // Runs args exactly as given, with args[0] as the program path; tests call it directly where no
  // --device flag is wanted.
  Outcome RunRaw(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay alive until posix_spawn returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path out = tmp_ / "out";
    const fs::path err = tmp_ / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output goes to files truncated on each run, so an Outcome holds only that run's output.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      // A run killed by a signal gives 128 plus the signal number, as shells report it.
      o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }

  fs::path program_;
  fs::path tmp_;
  fs::path device_;
};

constexpr const char* kKey = "HKLM\\SOFTWARE\\Quorlane\\Tallyband";

// Steps run in order against one device and build on each other. Exit code 0 means done, 1 a
// failure such as a missing key or value, and 2 bad usage. Keys and value names match without
// regard to letter case. list shows names as first written, with subkeys in brackets before the
// values.
TEST_F(DevicectlTest, RegistryCommandsAndTheirExitCodes) {
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;  // exact stdout; errors check that stderr is one line instead
  } steps[] = {
      {{"reg", "get", kKey, "activeprofileid"}, 1, ""},   // no registry yet: missing, not created
      {{"reg", "list", kKey}, 1, ""},
      {{"reg", "set", kKey, "activeProfileId", "--dword", "3"}, 0, ""},
      {{"reg", "set", kKey, "Label", "--text", "Gr\xC3\xBC\xC3\x9F" "e\\x"}, 0, ""},
      {{"reg", "set", std::string(kKey) + "\\Profiles\\1"}, 0, ""},
      {{"reg", "get", "hkey_local_machine\\software\\quorlane\\tallyband", "ACTIVEPROFILEID"}, 0, "3\n"},
      {{"reg", "get", kKey, "label"}, 0, "Gr\xC3\xBC\xC3\x9F" "e\\x\n"},
      {{"reg", "set", kKey, "activeprofileid", "--dword", "0xFFFFFFFF"}, 0, ""},
      {{"reg", "list", kKey}, 0,
       "[Profiles]\nactiveProfileId (dword) = 4294967295\nLabel (text) = Gr\xC3\xBC\xC3\x9F" "e\\x\n"},
      {{"reg", "get", kKey, "missing"}, 1, ""},
      {{"reg", "get", std::string(kKey) + "\\Nope", "x"}, 1, ""},
      {{"reg", "delete", kKey, "label"}, 0, ""},
      {{"reg", "delete", kKey, "label"}, 1, ""},
      {{"reg", "delete", std::string(kKey) + "\\Profiles"}, 0, ""},
      {{"reg", "list", kKey}, 0, "activeProfileId (dword) = 4294967295\n"},
      {{"reg", "set", "HKCU\\Top"}, 0, ""},
      {{"reg", "delete", "HKCU\\Top"}, 0, ""},
      {{"reg", "list", "HKCU"}, 0, ""},
      // Bad usage.
      {{"reg", "get", "HKXY\\SOFTWARE", "x"}, 2, ""},
      {{"reg", "get", kKey}, 2, ""},
      {{"reg", "set", kKey, "v", "--dword", "4294967296"}, 2, ""},
      {{"reg", "set", kKey, "v", "--dword", "12abc"}, 2, ""},
      {{"reg", "set", kKey, "v", "--float", "1"}, 2, ""},
      {{"reg", "frobnicate", kKey}, 2, ""},
      {{"reg", "delete", "HKLM"}, 2, ""},
      {{"nosuchcommand"}, 2, ""},
  };
  // cmd only labels failure messages.
  for (const Step& s : steps) {
    std::string cmd;
    for (const std::string& a : s.args) cmd += a + " ";
    Outcome o = Run(s.args);
    EXPECT_EQ(o.code, s.code) << cmd << "\n" << o.err;
    // Success must be silent on stderr and match stdout exactly.
    if (s.code == 0) {
      EXPECT_EQ(o.out, s.out) << cmd;
      EXPECT_EQ(o.err, "") << cmd;
    } else if (s.code == 1) {
      // A failure prints exactly one line, starting with the program name.
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << cmd << "\n" << o.err;
      EXPECT_EQ(o.err.rfind("devicectl: ", 0), 0u) << o.err;
    } else {
      // Bad usage only has to print something on stderr.
      EXPECT_FALSE(o.err.empty()) << cmd;
    }
  }
  // What devicectl wrote is what programs of the device read.
  auto reg = platform::linux_backend::SqliteRegistry::Open((device_ / "registry.db").string());
  ASSERT_TRUE(reg.ok());
  // value_or({}) gives a zero dword when the value is missing, so the check fails instead of
  // crashing.
  EXPECT_EQ((*reg)->GetValue(platform::RegRoot::kLocalMachine, "SOFTWARE\\Quorlane\\Tallyband",
                             "activeprofileid").value_or({}).dword, 0xFFFFFFFFu);
}

TEST_F(DevicectlTest, DamagedRegistryIsAnErrorAndIsNotTouched) {
  ASSERT_EQ(Run({"reg", "set", kKey, "x", "--dword", "1"}).code, 0);
  // 8192 copies of one byte, which is not a database.
  const std::string garbage(8192, '\x5A');
  std::ofstream(device_ / "registry.db", std::ios::binary | std::ios::trunc) << garbage;
  // Both a read and a write must refuse the damaged file.
  for (const char* verb : {"get", "set"}) {
    std::vector<std::string> args = {"reg", verb, kKey, "x"};
    if (std::string(verb) == "set") args.insert(args.end(), {"--dword", "2"});
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 1) << verb;
    EXPECT_NE(o.err.find("damaged"), std::string::npos) << o.err;
  }
  // The failed set must not have repaired or rewritten the file.
  EXPECT_EQ(Slurp(device_ / "registry.db"), garbage);
  // A broken profile is reported as such too.
  std::ofstream(device_ / "device.json", std::ios::trunc) << "{oops";
  Outcome o = Run({"clock", "show"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("device.json"), std::string::npos) << o.err;
}

TEST_F(DevicectlTest, ClockCommandsMoveTheDeviceClockForRunningPrograms) {
  ASSERT_EQ(Run({"clock", "show"}).code, 0);
  auto root = platform::linux_backend::DeviceRoot::Open(device_.string());
  ASSERT_TRUE(root.ok());
  // Opened before any clock command, this clock stands for a program that keeps running while
  // devicectl changes the device's time.
  auto clock = platform::linux_backend::DeviceClock::Open(**root);  // a program already running
  ASSERT_TRUE(clock.ok());

  Outcome o = Run({"clock", "set", "2030-01-02T03:04:05Z"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("utc:    2030-01-02T03:04:0"), std::string::npos) << o.out;
  // Allows two seconds for the time that passes between the set and the read.
  EXPECT_LE(std::abs(int64_t{(*clock)->UtcNow()} - 1893553445), 2);

  // advance takes signed seconds, so this moves the clock one day back.
  ASSERT_EQ(Run({"clock", "advance", "-86400"}).code, 0);
  EXPECT_LE(std::abs(int64_t{(*clock)->UtcNow()} - (1893553445 - 86400)), 2);

  // An explicit +02:00 offset names the same instant as 03:04:05Z.
  ASSERT_EQ(Run({"clock", "set", "2030-01-02T05:04:05+02:00"}).code, 0);
  EXPECT_LE(std::abs(int64_t{(*clock)->UtcNow()} - 1893553445), 2);

  const uint32_t tick = (*clock)->TickCount();
  ASSERT_EQ(Run({"clock", "pass", "600"}).code, 0);
  EXPECT_LE(std::abs(int64_t{(*clock)->UtcNow()} - (1893553445 + 600)), 2);
  // pass also moves the tick count, by at least 600 seconds in milliseconds. The unsigned
  // difference stays correct even if the 32-bit count wraps.
  EXPECT_GE((*clock)->TickCount() - tick, 600000u);

  o = Run({"clock", "reset"});
  ASSERT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("offset: 0 s"), std::string::npos) << o.out;
  EXPECT_EQ((*clock)->OffsetSeconds(), 0);

  // Each malformed or out-of-range input is a usage error. The inputs are a day that does not
  // exist, a word, a time before 1970, a non-number, a negative pass, an unknown subcommand and no
  // subcommand at all.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"clock", "set", "2030-02-30T00:00:00Z"}, {"clock", "set", "tomorrow"},
           {"clock", "set", "1969-12-31T23:00:00Z"}, {"clock", "advance", "ten"},
           {"clock", "pass", "-60"}, {"clock", "pass", "ten"}, {"clock", "spin"}, {"clock"}}) {
    EXPECT_EQ(Run(bad).code, 2) << bad.back();
  }
  // None of the rejected commands moved the clock.
  EXPECT_EQ((*clock)->OffsetSeconds(), 0);
}

TEST_F(DevicectlTest, ProcessesWritingAtOnceAllSucceed) {
  // Creates the parent key first, so the writers only add subkeys under it.
  ASSERT_EQ(Run({"reg", "set", kKey}).code, 0);
  // Eight writers at once, each its own process and connection, while this process reads.
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) {
    std::vector<std::string> args = {program_.string(), "--device", device_.string(), "reg", "set",
                                     std::string(kKey) + "\\W" + std::to_string(i), "v",
                                     "--dword", std::to_string(i)};
    std::vector<char*> argv;
    // args is not const here, so data() gives the char* that posix_spawn takes.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // With no file actions, the writers share this process's stdout and stderr.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    pids.push_back(pid);
  }
  auto reg = platform::linux_backend::SqliteRegistry::Open((device_ / "registry.db").string());
  ASSERT_TRUE(reg.ok());
  // Reads between the waits, so this connection is in use while writers may still be running.
  for (pid_t pid : pids) {
    int status = 0;
    (void)(*reg)->ListSubkeys(platform::RegRoot::kLocalMachine, "SOFTWARE\\Quorlane\\Tallyband");
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Each writer must have exited normally with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto subkeys = (*reg)->ListSubkeys(platform::RegRoot::kLocalMachine, "SOFTWARE\\Quorlane\\Tallyband");
  ASSERT_TRUE(subkeys.ok());
  EXPECT_EQ(subkeys->size(), 8u);
  // The key and value written as W5 and v are found as w5 and V.
  EXPECT_EQ(Run({"reg", "get", std::string(kKey) + "\\w5", "V"}).out, "5\n");
}

TEST_F(DevicectlTest, ClockSetWithoutZoneMeansTheDevicesLocalTime) {
  ASSERT_EQ(Run({"clock", "show"}).code, 0);
  auto root = platform::linux_backend::DeviceRoot::Open(device_.string());
  ASSERT_TRUE(root.ok());
  // Changes the profile's time zone through a device root on the same folder that devicectl reads.
  platform::DeviceProfile profile = (*root)->profile();
  profile.time_zone = "Europe/Berlin";
  ASSERT_TRUE((*root)->SaveProfile(profile).ok());
  // 02:30 on the spring-forward day does not exist in Berlin: the clock lands at the gap's end.
  Outcome o = Run({"clock", "set", "2024-03-31T02:30:00"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("utc:    2024-03-31T01:00:0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("local:  2024-03-31 03:00:0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("(Europe/Berlin)"), std::string::npos) << o.out;
  // July is summer time, UTC+2, so local midnight is 22:00 UTC on the day before.
  o = Run({"clock", "set", "2024-07-01"});  // a date alone: local midnight (CEST)
  EXPECT_NE(o.out.find("utc:    2024-06-30T22:00:0"), std::string::npos) << o.out;
}

TEST_F(DevicectlTest, DeviceComesFromEnvironmentWithoutFlag) {
  // RunRaw passes environ, so the child inherits DEVICE_ROOT.
  setenv("DEVICE_ROOT", device_.c_str(), 1);
  Outcome o = RunRaw({program_.string(), "reg", "set", kKey, "v", "--dword", "9"});
  // Unset at once, so later tests running in this process do not see it.
  unsetenv("DEVICE_ROOT");
  ASSERT_EQ(o.code, 0) << o.err;
  // The first command on a new device creates both the registry and the profile.
  EXPECT_TRUE(fs::exists(device_ / "registry.db"));
  EXPECT_TRUE(fs::exists(device_ / "device.json"));
  EXPECT_EQ(Run({"reg", "get", kKey, "V"}).out, "9\n");
}

}  // namespace
