// devicehost --window on a real X server (Xvfb): the window shows what `devicectl screenshot`
// captures (at zoom 2, each device pixel as 2 x 2), a click in it is a tap on the device pixel
// under it, it follows the screen's rotation, and it closes with devicehost. Skipped where Xvfb,
// xwd or xdotool are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/windows/linux_window_system.h"
#include "tests/child_process.h"

extern char** environ;

// What a window manager's close button does (ask_to_close.cpp, apart from Xlib's macros).
bool AskToClose(const std::string& display, const std::string& window);

namespace {

using namespace platform;
using test_process::WaitFor;
namespace fs = std::filesystem;

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Shell(const std::string& command, int* code = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// An X server of its own on a free display (the server picks it and tells it on a pipe).
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb",       "-displayfd", "3",   "-screen", "0",
                          "1024x768x24", "-nolisten",  "tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A 24-bit picture as rows of red-green-blue.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const Picture&) const = default;
};

// Each pixel as zoom x zoom pixels, as the window shows the screen.
Picture Zoomed(const Picture& p, int zoom) {
  Picture out{p.width * zoom, p.height * zoom, {}};
  out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const size_t from = (size_t(y / zoom) * size_t(p.width) + size_t(x / zoom)) * 3;
      const size_t to = (size_t(y) * size_t(out.width) + size_t(x)) * 3;
      for (int c = 0; c < 3; ++c) out.rgb[to + c] = p.rgb[from + c];
    }
  }
  return out;
}

// An xwd dump of a TrueColor window, 32 bits a pixel (what Xvfb's 24-bit screen gives).
std::optional<Picture> ReadXwd(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto field = [&](int i) {
    size_t o = static_cast<size_t>(i) * 4;
    return uint32_t{d[o]} << 24 | uint32_t{d[o + 1]} << 16 | uint32_t{d[o + 2]} << 8 | d[o + 3];
  };
  if (d.size() < 100) return std::nullopt;
  uint32_t header = field(0), width = field(4), height = field(5), byte_order = field(7),
           bits = field(11), stride = field(12), colors = field(19);
  if (bits != 32 || field(14) != 0xFF0000 || field(15) != 0xFF00 || field(16) != 0xFF)
    return std::nullopt;
  size_t start = header + colors * 12;
  if (d.size() < start + static_cast<size_t>(stride) * height) return std::nullopt;
  Picture p{static_cast<int>(width), static_cast<int>(height), {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* px = &d[start + y * stride + x * 4];
      uint32_t v =
          byte_order == 0 ? (px[0] | px[1] << 8 | px[2] << 16) : (px[3] | px[2] << 8 | px[1] << 16);
      p.rgb.insert(p.rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  }
  return p;
}

std::optional<Picture> ReadPng(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bitmap = gfx::DecodeImage(d);
  if (!bitmap.ok()) return std::nullopt;
  Picture p{bitmap->width(), bitmap->height(), {}};
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = bitmap->row(y);
    p.rgb.insert(p.rgb.end(), row, row + 3 * p.width);
  }
  return p;
}

class ScreenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xwd", "xdotool"}) {
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup brings it)";
    }
    x_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x_->display().c_str(), 1);
    char pattern[] = "/tmp/tb-screen-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(linux_backend::DeviceRoot::Open(root_).ok());
    host_ = std::make_unique<test_process::ChildProcess>(
        std::vector<std::string>{TB_DEVICEHOST, "--device", root_, "--window", "--zoom",
                                 std::to_string(kZoom), "--no-startup"},
        test_process::LogFile{root_ + "/devicehost.log"});
    ASSERT_TRUE(WaitFor([&] {
      ws_ = std::make_unique<linux_backend::LinuxWindowSystem>(root_);
      return ws_->connected() && ws_->FindWindow("HHTaskBar", "") != kNoWindow;
    }));
    ASSERT_TRUE(WaitFor([&] { return !XWindow().empty(); })) << "no X window";
  }

  void TearDown() override {
    ws_.reset();
    host_.reset();
    x_.reset();
    unsetenv("DISPLAY");
    if (!root_.empty() && !HasFailure()) fs::remove_all(root_);
  }

  std::string XWindow() {
    std::string id = Shell("xdotool search --name '^Tallyband device$' 2>/dev/null");
    return id.substr(0, id.find('\n'));
  }
  std::optional<Picture> Window() {
    std::string file = root_ + "/window.xwd";
    int code = -1;
    Shell("xwd -silent -id " + XWindow() + " -out " + file, &code);
    return code == 0 ? ReadXwd(file) : std::nullopt;
  }
  std::optional<Picture> Screenshot() {
    std::string file = root_ + "/screen.png";
    int code = -1;
    Shell(std::string(TB_DEVICECTL) + " --device " + root_ + " screenshot " + file, &code);
    return code == 0 ? ReadPng(file) : std::nullopt;
  }
  // The window and the device's screen agree (retried: the taskbar clock may turn meanwhile).
  // This test's own windows paint while its loop runs, so the loop turns between the looks.
  bool ShowsTheScreen() {
    return WaitFor([&] {
      ws_->RunUntil([] { return false; }, std::chrono::milliseconds(50));
      auto shot = Screenshot();
      auto window = Window();
      return shot && window && Zoomed(*shot, kZoom) == *window;
    });
  }

  static constexpr int kZoom = 2;
  std::unique_ptr<Xvfb> x_;
  std::string root_;
  std::unique_ptr<test_process::ChildProcess> host_;
  std::unique_ptr<linux_backend::LinuxWindowSystem> ws_;
};

TEST_F(ScreenWindowTest, ShowsTheScreenTakesClicksAsTapsTurnsAndCloses) {
  EXPECT_TRUE(ShowsTheScreen()) << "the window differs from devicectl screenshot";

  // A window of this test in the middle of the screen; a click there reaches it as a tap.
  std::optional<std::pair<int, int>> tap;
  WindowClass wc;
  wc.name = "TapProbe";
  wc.background = 0x0000FF;
  wc.proc = [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m == WM_LBUTTONDOWN)
      tap = std::pair{static_cast<int>(l & 0xFFFF), static_cast<int>(l >> 16)};
    return ws_->DefWindowProc(h, m, w, l);
  };
  ASSERT_TRUE(ws_->RegisterClass(wc).ok());
  Hwnd probe = ws_->CreateWindow({.class_name = "TapProbe",
                                  .title = "probe",
                                  .style = WS_POPUP | WS_VISIBLE,
                                  .ex_style = WS_EX_TOPMOST,
                                  .x = 40,
                                  .y = 100,
                                  .width = 100,
                                  .height = 80});
  ASSERT_NE(probe, kNoWindow);
  ws_->UpdateWindow(probe);
  EXPECT_TRUE(ShowsTheScreen()) << "the window did not follow a change of the screen";
  // Window pixel (141, 261) lies on device pixel (70, 130).
  Shell("xdotool mousemove --window " + XWindow() + " 141 261 click 1");
  EXPECT_TRUE(ws_->RunUntil([&] { return tap.has_value(); }, test_process::kDeadline));
  EXPECT_EQ(tap, (std::pair{30, 30}));
  ws_->DestroyWindow(probe);

  // Turned: the window takes the landscape size and shows the turned screen.
  Shell(std::string(TB_DEVICECTL) + " --device " + root_ + " rotate");
  EXPECT_TRUE(WaitFor([&] {
    auto w = Window();
    return w && w->width == 320 * kZoom && w->height == 240 * kZoom;
  }));
  EXPECT_TRUE(ShowsTheScreen()) << "the turned window differs from the screen";

  // devicehost ends cleanly and its window goes with it.
  host_->Signal(SIGTERM);
  EXPECT_EQ(host_->Wait(), 0);
  EXPECT_TRUE(XWindow().empty());
}

TEST_F(ScreenWindowTest, ClosingTheWindowEndsDevicehost) {
  ASSERT_TRUE(AskToClose(x_->display(), XWindow()));
  EXPECT_EQ(host_->Wait(), 0) << "devicehost did not end cleanly";
  EXPECT_TRUE(XWindow().empty());
}

TEST_F(ScreenWindowTest, AWindowDestroyedByAnotherProgramEndsDevicehostCleanly) {
  Shell("xdotool windowclose " + XWindow());
  EXPECT_EQ(host_->Wait(), 0) << "devicehost did not end cleanly";
}

}  // namespace
