// Messages between two processes of the device, next to the bare Unix-socket figures measured
// in the same run: SendMessage round trips, and 1048-byte WM_COPYDATA reports from a sender
// that does not wait for each answer (checked afterwards: none lost, in order).
// The window server, the receiving process and the bare echo processes are forked at start.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "devicehost/window_server.h"
#include "platform/linux/windows/linux_event_loop.h"
#include "platform/linux/windows/linux_window_system.h"

namespace {

using namespace platform;
using platform::linux_backend::LinuxWindowSystem;

// The size of one report frame; its first four bytes carry a sequence number.
constexpr size_t kReportSize = 1048;
constexpr size_t kSmall = 48;  // the size of a message header, as our round trips send
// A first-word value that marks the closing one-way frame. OneWayChild answers it with one byte,
// so the sender knows every earlier frame was read.
constexpr uint32_t kSync = 0xFFFFFFFFu;

// Set in main before any fork, so every child inherits the path the window server listens on.
std::string g_root;
std::vector<pid_t> g_children;
LinuxWindowSystem* g_ws = nullptr;
Hwnd g_sink = 0;
int g_echo_fd = -1;     // bare round trip partner
int g_oneway_fd = -1;   // bare one-way partner
// Items per second from each benchmark's own wall-clock timing, filled as the benchmarks run and
// compared in main's summary.
double g_rate[4] = {};  // bare round trip, ours, bare one-way, ours

// Keeps reading after short reads. Returns false on an error or at end of stream, even after a
// partial read.
bool ReadAll(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const void* buf, size_t n) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The child runs its function and leaves with _exit, so it never returns into main or the
// benchmark code. Only the parent records the PID.
pid_t Fork(const std::function<void()>& child) {
  pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  g_children.push_back(pid);
  return pid;
}

void EchoChild(int fd) {
  char buf[kSmall];
  // Echoes fixed 48-byte blocks until a read or write fails, for example when the parent closes
  // its end.
  while (ReadAll(fd, buf, kSmall) && WriteAll(fd, buf, kSmall)) {
  }
}

// Reads 1048-byte frames in bulk; a frame starting with kSync is answered with one byte.
void OneWayChild(int fd) {
  std::vector<char> buf(256 * 1024);
  size_t have = 0;
  for (;;) {
    // Reads into the space after any leftover partial frame, because frames can arrive split
    // across reads.
    ssize_t r = read(fd, buf.data() + have, buf.size() - have);
    if (r <= 0) return;
    have += static_cast<size_t>(r);
    size_t at = 0;
    for (; have - at >= kReportSize; at += kReportSize) {
      uint32_t tag;
      std::memcpy(&tag, buf.data() + at, 4);
      if (tag == kSync && !WriteAll(fd, "k", 1)) return;
    }
    // Moves the incomplete tail to the front for the next read. Example: with 3000 bytes, two
    // frames (2096 bytes) are consumed and 904 bytes move.
    std::memmove(buf.data(), buf.data() + at, have - at);
    have -= at;
  }
}

// The receiving program: counts reports, checks their order, answers round trips.
void SinkChild() {
  LinuxWindowSystem* ws = nullptr;
  // Retries up to 500 times, 10 ms apart, because the window server is forked just before and may
  // not be listening yet.
  for (int i = 0; i < 500; ++i) {
    ws = new LinuxWindowSystem(g_root);
    if (ws->connected()) break;
    delete ws;
    ws = nullptr;
    poll(nullptr, 0, 10);
  }
  if (ws == nullptr) return;
  uint32_t expected = 0;
  bool in_order = true;
  (void)ws->RegisterClass({"BenchSink", [&](Hwnd, uint32_t m, WParam w, LParam l) -> LResult {
    // Answers with wparam+1, so the sender can check that the reply belongs to its own message.
    if (m == WM_USER) return static_cast<LResult>(w + 1);
    if (m == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
      uint32_t n;
      std::memcpy(&n, data->lpData, 4);
      // Each report must carry the next number and be exactly 1048 bytes. A mismatch marks
      // disorder, and counting resumes from the number received.
      if (n != expected || data->cbData != kReportSize) in_order = false;
      expected = n + 1;
      return 0;
    }
    if (m == WM_USER + 1) {  // how many arrived, in order; then start again
      // Returns the count when every report arrived in order, else -1. For example, reports 0..999
      // give 1000.
      LResult r = in_order ? static_cast<LResult>(expected) : -1;
      expected = 0;
      in_order = true;
      return r;
    }
    return 0;
  }, -1});
  // main finds this window by class with FindWindow, so its creation signals that the sink is
  // ready.
  ws->CreateWindow({"BenchSink", "", WS_POPUP, 0, 0, 0, 1, 1, 0, nullptr});
  ws->Run();
}

void BM_BareSocketRoundTrip(benchmark::State& state) {
  char buf[kSmall] = {};
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!WriteAll(g_echo_fd, buf, kSmall) || !ReadAll(g_echo_fd, buf, kSmall)) {
      state.SkipWithError("echo process gone");
      break;
    }
  }
  // The rate is measured with wall time over the whole loop, not with the library's timer.
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rate[0] = static_cast<double>(state.iterations()) / s;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_SendMessageRoundTrip(benchmark::State& state) {
  WParam i = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (g_ws->SendMessage(g_sink, WM_USER, i, 0) != static_cast<LResult>(i + 1)) {
      state.SkipWithError("wrong answer");
      break;
    }
    ++i;
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rate[1] = static_cast<double>(state.iterations()) / s;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_BareSocketOneWay1048(benchmark::State& state) {
  std::vector<char> frame(kReportSize, 'x');
  uint32_t n = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(frame.data(), &n, 4);
    ++n;
    if (!WriteAll(g_oneway_fd, frame.data(), kReportSize)) {
      state.SkipWithError("reader gone");
      break;
    }
  }
  // The sync frame and its one-byte answer come after the loop, so the timing includes the reader
  // draining every frame.
  uint32_t sync = kSync;
  std::memcpy(frame.data(), &sync, 4);
  char ack;
  if (!WriteAll(g_oneway_fd, frame.data(), kReportSize) || !ReadAll(g_oneway_fd, &ack, 1)) {
    state.SkipWithError("reader gone");
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rate[2] = static_cast<double>(state.iterations()) / s;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReportSize));
}

void BM_CopyDataReportsWithoutWaiting(benchmark::State& state) {
  std::vector<uint8_t> report(kReportSize, 0x5A);
  uint32_t n = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(report.data(), &n, 4);
    ++n;
    CopyDataStruct data{0, kReportSize, report.data()};
    // Returns without waiting for the receiver, so many reports can be in flight at once.
    if (!g_ws->SendNotifyMessage(g_sink, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data))) {
      state.SkipWithError("send failed");
      break;
    }
  }
  // A sent message returns after every report before it was handled.
  LResult arrived = g_ws->SendMessage(g_sink, WM_USER + 1, 0, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // n counts every report sent in this run. Equality means none were lost and all arrived in
  // order, since the sink resets after each query.
  if (arrived != static_cast<LResult>(n)) {
    state.SkipWithError("reports lost or out of order");
  }
  g_rate[3] = static_cast<double>(state.iterations()) / s;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReportSize));
}

BENCHMARK(BM_BareSocketRoundTrip)->MinTime(1.0);
BENCHMARK(BM_SendMessageRoundTrip)->MinTime(1.0);
BENCHMARK(BM_BareSocketOneWay1048)->MinTime(1.0);
BENCHMARK(BM_CopyDataReportsWithoutWaiting)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/tb-bench-msg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  g_root = pattern;
  // Every child is forked before any thread exists.
  int echo[2], oneway[2];
  // The parent keeps end 0 of each pair; the children use end 1, and the parent then closes its
  // own copies of end 1.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, echo) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM, 0, oneway) != 0) {
    return 1;
  }
  Fork([&] { EchoChild(echo[1]); });
  Fork([&] { OneWayChild(oneway[1]); });
  close(echo[1]);
  close(oneway[1]);
  g_echo_fd = echo[0];
  g_oneway_fd = oneway[0];
  Fork([] {
    platform::linux_backend::LinuxEventLoop loop;
    devicehost::WindowServer server(loop, devicehost::ScreenConfig{});
    if (server.Listen(g_root).ok()) loop.Run();
  });
  Fork(SinkChild);
  int code = 1;
  {
    std::unique_ptr<LinuxWindowSystem> ws;
    // Each try makes a new connection: up to 500 tries, 10 ms apart, until the sink's window can
    // be found.
    for (int i = 0; i < 500 && g_sink == 0; ++i) {
      ws = std::make_unique<LinuxWindowSystem>(g_root);
      if (ws->connected()) g_sink = ws->FindWindow("BenchSink", "");
      if (g_sink == 0) poll(nullptr, 0, 10);
    }
    g_ws = ws.get();
    if (g_sink != 0) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      // Prints the summary only when both bare rates were measured, so neither division is by
      // zero.
      if (g_rate[0] > 0 && g_rate[2] > 0) {
        std::printf("\nSendMessage round trips: %.0f/s = %.0f %% of the bare round trip (%.0f/s)\n",
                    g_rate[1], 100 * g_rate[1] / g_rate[0], g_rate[0]);
        std::printf("WM_COPYDATA 1048-byte reports without waiting: %.0f/s = %.0f %% of bare "
                    "one-way (%.0f/s)\n",
                    g_rate[3], 100 * g_rate[3] / g_rate[2], g_rate[2]);
      }
      code = 0;
    } else {
      std::fprintf(stderr, "bench_messaging: the receiving window did not appear\n");
    }
  }
  close(g_echo_fd);
  close(g_oneway_fd);
  // Every child is killed and then reaped so that none is left running, and the temporary root is
  // removed afterwards.
  for (pid_t pid : g_children) kill(pid, SIGKILL);
  for (pid_t pid : g_children) waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(g_root);
  return code;
}
