// Stream devices whose driver is a process of the device: the manager's side opens a Unix
// socket (SOCK_SEQPACKET) in run/ per open device and sends each control code as one request;
// the driver's side serves that socket on a thread of its own, so that a driver busy sending
// to a window never keeps a control code waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/devices.h"
#include "platform/core/result.h"
#include "platform/linux/device/peer_credentials.h"

namespace platform::linux_backend {

// A device driven by the process that listens on `socket_path`. It counts as loaded by the
// platform while that process answers; registering it always yields no registration (it is
// either loaded already or its library cannot be loaded without the process).
class SocketDeviceDriver : public DeviceDriver {
 public:
  SocketDeviceDriver(std::string socket_path, std::string library)
      : socket_path_(std::move(socket_path)), library_(std::move(library)) {}

  std::string library() const override { return library_; }
  bool LoadedByPlatform() override;
  bool Loadable() override { return false; }
  Result<std::unique_ptr<OpenDevice>> Open(uint32_t access, uint32_t share) override;

 private:
  std::string socket_path_;
  std::string library_;
};

// The driver's answer to one code.
struct IoReply {
  bool ok = false;
  uint32_t error = 0;
  std::string output;  // cut to the caller's output size

  static IoReply Success(std::string out = {}) { return {true, 0, std::move(out)}; }
  static IoReply Failure(uint32_t error) { return {false, error, {}}; }
};

// Serves a device socket. The handler runs on the server's thread, one code at a time.
class SocketDeviceServer {
 public:
  using Handler = std::function<IoReply(uint32_t code, const IoInput& input, uint32_t output_size)>;

  explicit SocketDeviceServer(Handler handler) : handler_(std::move(handler)) {}
  ~SocketDeviceServer();
  SocketDeviceServer(const SocketDeviceServer&) = delete;
  SocketDeviceServer& operator=(const SocketDeviceServer&) = delete;

  // Creates the socket (replacing a stale file; Unavailable when another driver answers there)
  // and starts serving. The socket file is removed again when the server is destroyed.
  Status Start(const std::string& socket_path);
  void Stop();

 private:
  void Serve();

  Handler handler_;
  std::unique_ptr<OwnerOnlyGate> gate_;
  std::string path_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace platform::linux_backend
