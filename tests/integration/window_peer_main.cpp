// A program of the device for the window system's process tests:
//   window_peer service DIR    the service's side: a window titled "STNotifyIcon" under the
//                              taskbar that answers data requests with a nested WM_COPYDATA;
//                              prints "ready HWND" once it is there, then runs.
//   window_peer requester DIR  finds the service window, asks for period 7 and checks that the
//                              40-byte answer arrived before its request returned. Exit 0 if so.
//   window_peer lost DIR HWND  sends a data request to HWND and returns (exit 0) without an
//                              answer; used on a window whose process died.
//   window_peer flood DIR HWND connects to the endpoint of HWND's thread and sends requests
//                              without ever reading an answer; exit 0 once the receiver drops
//                              the connection, 1 if it still holds it after 20 s.
//   window_peer deaf DIR       makes a window, prints "ready HWND", and never reads a message.
//   window_peer stream DIR HWND sends 1048-byte WM_COPYDATA reports without waiting until one
//                              is not delivered, then a SendMessage; exit 0 once both returned.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "platform/core/window_tree.h"
#include "platform/linux/windows/linux_window_system.h"
#include "platform/linux/windows/window_protocol.h"

namespace {

using namespace platform;
using platform::linux_backend::LinuxWindowSystem;
namespace wire = platform::linux_backend::wire;

int Service(LinuxWindowSystem& ws) {
  Hwnd taskbar = 0;
  // The taskbar appears once devicehost has started.
  for (int i = 0; i < 500 && taskbar == 0; ++i) {
    taskbar = ws.FindWindow(std::string(common::kTaskbarClass), "");
    if (taskbar == 0) ws.RunUntil([] { return false; }, std::chrono::milliseconds(10));
  }
  if (taskbar == 0) return 3;
  uint32_t request = ws.RegisterWindowMessage(common::kRequestDataMessage);
  Status s = ws.RegisterClass(
      {"TestService",
       [&](Hwnd self, uint32_t m, WParam w, LParam l) -> LResult {
         if (m == request) {
           common::DataReply reply;
           reply.period = static_cast<uint32_t>(l);
           reply.traffic = 12345;
           reply.connected = 1;
           auto bytes = common::EncodeDataReply(reply);
           CopyDataStruct data{0, static_cast<uint32_t>(bytes.size()), bytes.data()};
           ws.SendMessage(static_cast<Hwnd>(w), WM_COPYDATA, self, reinterpret_cast<LParam>(&data));
           return 0;
         }
         return ws.DefWindowProc(self, m, w, l);
       },
       -1});
  if (!s.ok()) return 4;
  Hwnd hwnd =
      ws.CreateWindow({"TestService", std::string(common::kServiceWindowTitle),
                       WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 120, 5, 16, 16, taskbar, nullptr});
  if (hwnd == 0) return 5;
  std::printf("ready %u\n", hwnd);
  std::fflush(stdout);
  return ws.Run();
}

int Requester(LinuxWindowSystem& ws) {
  platform::WindowSystemTree tree(ws);
  auto service = common::FindServiceWindow(tree);
  if (!service) {
    std::printf("no service window\n");
    return 1;
  }
  bool answered = false;
  common::DataReply got;
  Status s = ws.RegisterClass(
      {"Requester",
       [&](Hwnd self, uint32_t m, WParam w, LParam l) -> LResult {
         if (m == WM_COPYDATA) {
           const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
           auto reply = common::DecodeDataReply(
               {static_cast<const unsigned char*>(data->lpData), data->cbData});
           answered = reply.ok() && data->cbData == common::kDataReplySize && w == *service;
           if (reply.ok()) got = reply.value();
           return 1;
         }
         return ws.DefWindowProc(self, m, w, l);
       },
       -1});
  if (!s.ok()) return 4;
  Hwnd me = ws.CreateWindow({"Requester", "", WS_POPUP, 0, 0, 0, 1, 1, 0, nullptr});
  uint32_t request = ws.RegisterWindowMessage(common::kRequestDataMessage);
  ws.SendMessage(*service, request, me, 7);
  if (!answered || got.period != 7 || got.traffic != 12345) {
    std::printf("no answer before the request returned\n");
    return 1;
  }
  std::printf("answered period %u traffic %u\n", got.period, got.traffic);
  return 0;
}

int Lost(LinuxWindowSystem& ws, Hwnd target) {
  uint32_t request = ws.RegisterWindowMessage(common::kRequestDataMessage);
  LResult r = ws.SendMessage(target, request, 0, 0);
  ws.PostMessage(target, request, 0, 0);
  std::printf("returned %lld\n", static_cast<long long>(r));
  return r == 0 ? 0 : 1;
}

int Flood(LinuxWindowSystem& ws, Hwnd target) {
  auto rec = ws.Query(target);
  sockaddr_un addr;
  unsigned len;
  if (!rec || !wire::MakeAddress(rec->endpoint, &addr, &len)) return 3;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) return 3;
  wire::Header h;
  h.kind = wire::Kind::kSend;
  h.size = sizeof(h);
  h.hwnd = target;
  h.msg = WM_NULL;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (uint32_t sent = 0; std::chrono::steady_clock::now() < end;) {
    h.seq = sent + 1;
    ssize_t n = send(fd, &h, sizeof(h), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(sizeof(h))) {
      ++sent;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      std::printf("dropped after %u requests\n", sent);
      return 0;
    }
  }
  std::printf("still connected\n");
  return 1;
}

int Deaf(LinuxWindowSystem& ws) {
  Status s = ws.RegisterClass({"Deaf", nullptr, -1});
  if (!s.ok()) return 4;
  Hwnd hwnd = ws.CreateWindow({"Deaf", "deaf", WS_POPUP, 0, 0, 0, 10, 10, 0, nullptr});
  if (hwnd == 0) return 5;
  std::printf("ready %u\n", hwnd);
  std::fflush(stdout);
  sleep(120);  // its thread is stuck: nothing is read
  return 0;
}

int Stream(LinuxWindowSystem& ws, Hwnd target) {
  std::string report(1048, 'r');
  CopyDataStruct data{1, static_cast<uint32_t>(report.size()), report.data()};
  int delivered = 0;
  while (delivered < 1000000 &&
         ws.SendNotifyMessage(target, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data))) {
    ++delivered;
  }
  LResult r = ws.SendMessage(target, WM_NULL, 0, 0);
  std::printf("gave up after %d reports, send returned %lld\n", delivered,
              static_cast<long long>(r));
  return delivered < 1000000 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: window_peer service|requester|deaf DIR, lost|flood|stream DIR HWND\n");
    return 2;
  }
  LinuxWindowSystem ws(argv[2]);
  if (!ws.connected()) {
    std::fprintf(stderr, "window_peer: no devicehost on %s\n", argv[2]);
    return 3;
  }
  if (std::strcmp(argv[1], "service") == 0) return Service(ws);
  if (std::strcmp(argv[1], "requester") == 0) return Requester(ws);
  if (std::strcmp(argv[1], "deaf") == 0) return Deaf(ws);
  if (argc == 4) {
    auto hwnd = static_cast<Hwnd>(std::strtoul(argv[3], nullptr, 0));
    if (std::strcmp(argv[1], "lost") == 0) return Lost(ws, hwnd);
    if (std::strcmp(argv[1], "flood") == 0) return Flood(ws, hwnd);
    if (std::strcmp(argv[1], "stream") == 0) return Stream(ws, hwnd);
  }
  return 2;
}
