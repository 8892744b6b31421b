// The device manager of a device on Linux: the stand-ins, the netlog socket device, device.json's
// absent list, the call log, and the module table.
#include "platform/linux/devices/linux_devices.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/coredll.h"
#include "platform/linux/devices/socket_device.h"
#include "platform/linux/processes/dl_libraries.h"
#include "platform/linux/processes/module_table.h"
#include "tests/other_user.h"
#include "tests/platform/temp_dir.h"

namespace {

using namespace platform;
using namespace platform::linux_backend;

constexpr uint32_t kRead = GENERIC_READ;
// Both sharing bits, as used for the netlog opens.
constexpr uint32_t kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Reads a whole text file; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's contents; an empty text leaves an empty file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

class LinuxDevicesTest : public ::testing::Test {
 protected:
  // The run folder must exist before the manager is made, because the netlog socket and calls.log
  // live in it.
  LinuxDevicesTest() {
    std::filesystem::create_directories(dir_.File("run"));
    devices_ = MakeDeviceManager(dir_.path());
  }
  // The path where the netlog driver process listens.
  std::string Socket() const { return dir_.File("run") + "/" + kNetlogSocketFile; }
  // True only if the device opens for reading and the code succeeds, sent with no input and no
  // output buffer.
  bool Code(std::string_view name, uint32_t code) {
    auto dev = devices_->Open(name, kRead, FILE_SHARE_READ);
    return dev.ok() && (*dev)->IoControl(code, IoInput::None(), {}).ok;
  }

  TempDir dir_;
  std::unique_ptr<DeviceRouter> devices_;
};

TEST_F(LinuxDevicesTest, NetworkStandInsAcceptTheirCodesAndRecordThem) {
  // NDS0: needs no registration and accepts its two codes.
  EXPECT_TRUE(Code("NDS0:", 0x17004E));
  EXPECT_TRUE(Code("NDS0:", 0x170052));
  EXPECT_FALSE(Code("NDS0:", 1000)) << "another device's code";
  // CTE needs a registration before its codes work.
  DeviceRegistration cte = devices_->RegisterDevice("CTE", 0, "cxport.dll");
  ASSERT_NE(cte, kNoRegistration);
  EXPECT_TRUE(Code("CTE0:", 1000));
  EXPECT_TRUE(Code("CTE0:", 1001));
  EXPECT_TRUE(devices_->DeregisterDevice(cte));
  EXPECT_FALSE(Code("CTE0:", 1000)) << "unloaded with its registration";
  // Every call is written to run/calls.log, with codes as eight hex digits; 1000 appears as
  // 0x000003E8.
  std::string log = ReadAll(dir_.File("run/calls.log"));
  EXPECT_NE(log.find("NDS0: IoControl(0x0017004E, 0) = ok"), std::string::npos) << log;
  EXPECT_NE(log.find("RegisterDevice(CTE0:, cxport.dll) = "), std::string::npos) << log;
  EXPECT_NE(log.find("CTE0: IoControl(0x000003E8, 0) = ok"), std::string::npos) << log;
}

TEST_F(LinuxDevicesTest, NetlogIsAbsentWithoutItsDriverProcess) {
  // No process listens on the socket, so the device counts as absent for both registration and
  // open.
  EXPECT_EQ(devices_->RegisterDevice("NLG", 0, "netlog.dll"), kNoRegistration);
  EXPECT_EQ(devices_->Open("NLG0:", kRead, kShare).code(), ErrorCode::kNotFound);
  // A plain file at the socket path is not a listening driver.
  WriteFile(Socket(), "");  // a stale file where the socket was
  EXPECT_EQ(devices_->Open("NLG0:", kRead, kShare).code(), ErrorCode::kNotFound);
}

TEST_F(LinuxDevicesTest, NetlogCodesTravelToTheDriverProcess) {
  std::atomic<uint32_t> seen_code{0}, seen_value{0};
  // The handler stands for the driver process. It records the last code and value, using
  // 0xFFFFFFFF when there is no value, and answers according to the code.
  SocketDeviceServer server([&](uint32_t code, const IoInput& input, uint32_t output_size) {
    seen_code = code;
    seen_value = input.value.value_or(0xFFFFFFFF);
    // Code 9 with a value answers five bytes more than the caller asked for, to check that the
    // reply is cut to the caller's buffer.
    if (code == 9 && input.value) return IoReply::Success(std::string(output_size + 5, 'x'));
    if (code == 3) return IoReply::Success(std::string(input.bytes.begin(), input.bytes.end()));
    return IoReply::Failure(kErrorNotSupported);
  });
  ASSERT_TRUE(server.Start(Socket()).ok());
  // Loaded by the platform while it runs: a registration yields nothing, the open works.
  EXPECT_EQ(devices_->RegisterDevice("NLG", 0, "netlog.dll"), kNoRegistration);
  auto dev = devices_->Open("NLG0:", kRead, kShare);
  ASSERT_TRUE(dev.ok()) << dev.status().ToString();
  uint8_t out[4];
  // The 4-byte buffer caps the reply, so bytes_returned is 4, not 9.
  IoOutcome r = (*dev)->IoControl(9, IoInput::Value(0x00010203), out);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes_returned, 4u);
  EXPECT_EQ(seen_code.load(), 9u);
  EXPECT_EQ(seen_value.load(), 0x00010203u);
  const uint8_t echo[] = {'h', 'i'};
  // Code 3 echoes its byte input back.
  r = (*dev)->IoControl(3, IoInput::Bytes(echo), out);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), r.bytes_returned), "hi");
  r = (*dev)->IoControl(77, IoInput::None(), {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kErrorNotSupported);

  SocketDeviceServer second([](uint32_t, const IoInput&, uint32_t) { return IoReply::Success(); });
  // A second server cannot take over a socket that is already being served.
  EXPECT_EQ(second.Start(Socket()).code(), ErrorCode::kUnavailable) << "one driver per socket";

  server.Stop();
  // The handle opened earlier now fails with kErrorDeviceGone, and a new open finds nothing.
  r = (*dev)->IoControl(9, IoInput::Value(1), out);
  EXPECT_FALSE(r.ok) << "the driver went away";
  EXPECT_EQ(r.error, kErrorDeviceGone);
  EXPECT_EQ(devices_->Open("NLG0:", kRead, kShare).code(), ErrorCode::kNotFound);
}

// The driver's socket is its owner's: another user cannot open the device even where the file
// and its folder were left open to everyone.
TEST_F(LinuxDevicesTest, AnotherUserCannotSendCodesToTheDriver) {
  // Running code as another user needs root; without it the test is skipped.
  if (!test_process::CanRunAsOtherUser()) GTEST_SKIP() << "needs root to run as another user";
  std::atomic<int> codes{0};
  SocketDeviceServer server([&](uint32_t, const IoInput&, uint32_t) {
    ++codes;
    return IoReply::Success();
  });
  ASSERT_TRUE(server.Start(Socket()).ok());
  // The driver creates the socket readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(Socket()).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Opens the folders and the socket to everyone, so only the driver's own check can keep the
  // other user out.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.File("run").c_str(), 0755), 0);
  ASSERT_EQ(chmod(Socket().c_str(), 0777), 0);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path and its terminating zero must fit in sun_path.
  ASSERT_LT(Socket().size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, Socket().c_str(), Socket().size() + 1);
  // Code 9 with a value, as the service registers its window.
  const uint32_t request[5] = {0x56445442, 9, 1, 0x1234, 0};
  // The lambda runs as the other user. It returns 2 if it cannot connect, 1 if the driver replies,
  // and 0 if sending fails or the connection closes without an answer.
  int outcome = test_process::RunAsOtherUser([&] {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return 2;
    if (send(fd, request, sizeof(request), MSG_NOSIGNAL) != sizeof(request)) return 0;
    char reply[64];
    return recv(fd, reply, sizeof(reply), 0) > 0 ? 1 : 0;  // 0: closed unanswered
  });
  EXPECT_EQ(outcome, 0) << "1: the driver answered another user, 2: could not connect";
  // The handler never ran for the other user.
  EXPECT_EQ(codes.load(), 0);
  // The owner still can.
  auto dev = devices_->Open("NLG0:", kRead, kShare);
  ASSERT_TRUE(dev.ok());
  EXPECT_TRUE((*dev)->IoControl(9, IoInput::Value(1), {}).ok);
  EXPECT_EQ(codes.load(), 1);
}

TEST_F(LinuxDevicesTest, ProfileMakesDevicesAbsentAndPresentAgain) {
  SocketDeviceServer server([](uint32_t, const IoInput&, uint32_t) { return IoReply::Success(); });
  ASSERT_TRUE(server.Start(Socket()).ok());
  // Names in the list match without regard to letter case or a missing colon.
  WriteFile(dir_.File("device.json"), R"({"absent_devices": ["nlg0:", "NDS0", "CTE0:"]})");
  EXPECT_EQ(devices_->Open("NLG0:", kRead, kShare).code(), ErrorCode::kNotFound);
  EXPECT_FALSE(Code("NDS0:", 0x17004E));
  // An absent device cannot be registered either.
  EXPECT_EQ(devices_->RegisterDevice("CTE", 0, "cxport.dll"), kNoRegistration);
  // A changed profile is seen without restarting the program; a broken one takes nothing away.
  WriteFile(dir_.File("device.json"), R"({"absent_devices": [], "screen_width": 240})");
  EXPECT_TRUE(devices_->Open("NLG0:", kRead, kShare).ok());
  // A profile that does not parse keeps the last good list, here the empty one, so NDS0: stays
  // present.
  WriteFile(dir_.File("device.json"), R"({"absent_devices": ["NDS0:"] broken)");
  EXPECT_TRUE(Code("NDS0:", 0x17004E));
}

TEST_F(LinuxDevicesTest, RasIoControlCanBeTakenAway) {
  using RasFn = platform::coredll::RasIOControlFn;
  DeviceProfile profile;
  {
    // The first set of libraries uses a default profile, so the entry point is found. It goes out
    // of scope before the second set is made.
    DlLibraries libraries(dir_.path());
    ApplyAbsentEntryPoints(profile, libraries);
    auto core = libraries.Load("coredll.dll");
    ASSERT_TRUE(core.ok());
    EXPECT_NE((*core)->FindAs<RasFn>("RasIOControl"), nullptr);
  }
  // extra holds the key's value as JSON text; an entry point name listed here removes that export.
  profile.extra["absent_devices"] = R"(["RasIOControl"])";
  DlLibraries libraries(dir_.path());
  // Applied to the libraries before coredll.dll is loaded from them.
  ApplyAbsentEntryPoints(profile, libraries);
  auto core = libraries.Load("coredll.dll");
  ASSERT_TRUE(core.ok());
  EXPECT_EQ((*core)->FindAs<RasFn>("RasIOControl"), nullptr);
  EXPECT_NE((*core)->Find("SetSystemPowerState"), nullptr) << "the rest stays";
}

TEST(ModuleTableTest, HandlesResolveToTheirPathsAndNothingElse) {
  TempDir dir;
  // The writer and the reader work on the table file in the same folder.
  ModuleTableWriter writer(dir.path());
  ModuleTableReader reader(dir.path());
  EXPECT_EQ(reader.ModuleFileName(kNoModule), "");
  // With no table file yet, even the first handle resolves to nothing.
  EXPECT_EQ(reader.ModuleFileName(kFirstModuleHandle), "") << "no table yet";
  auto a = writer.Intern("\\Program Files\\A\\A.exe");
  auto b = writer.Intern("\\Windows\\b.exe");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(writer.Intern("\\Program Files\\A\\A.exe").value(), *a) << "stable per path";
  // A new writer reads the existing table and gives back the same handle.
  EXPECT_EQ(ModuleTableWriter(dir.path()).Intern("\\Windows\\b.exe").value(), *b)
      << "and across writers (a driver that started again)";
  // An empty path is not stored and maps to kNoModule.
  EXPECT_EQ(writer.Intern("").value(), kNoModule);
  // A newline in a path is refused, since each record takes one line.
  EXPECT_EQ(writer.Intern("a\nb").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(reader.ModuleFileName(*a), "\\Program Files\\A\\A.exe");
  EXPECT_EQ(reader.ModuleFileName(*b), "\\Windows\\b.exe");
  EXPECT_EQ(reader.ModuleFileName(0xDEADBEEF), "");
  // A reader catches up with what is appended later; a line still being written is not read.
  auto c = writer.Intern("\\c.exe");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(reader.ModuleFileName(*c), "\\c.exe");
  // Appends a record by hand: a hex handle, a space and a path, but without the closing newline.
  std::ofstream(dir.File(kModuleTableFile), std::ios::app) << "4E000000 \\half";
  // An unfinished last line is not read.
  EXPECT_EQ(reader.ModuleFileName(0x4E000000), "");
}

}  // namespace
