/*
 * Frames messages between window-system processes. Each frame is a Header, whose size field counts
 * the header plus the payload, followed by the payload bytes. SendFrame and ReceivePacket move a
 * whole frame as one packet, with at most one descriptor kept. SendFramePart and StreamReader move
 * frames over a byte stream: they resume partial writes and reassemble reads across calls. Reader
 * and Writer encode payload values as raw 4-byte integers and length-prefixed strings, which
 * WindowRecord uses for its wire form.
 */
#include "platform/linux/windows/window_protocol.h"

#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform::linux_backend::wire {

// Copies 4 bytes in host byte order; when fewer than 4 remain it fails and consumes nothing.
bool Reader::U32(uint32_t* v) {
  if (in_.size() < 4) return false;
  std::memcpy(v, in_.data(), 4);
  in_.remove_prefix(4);
  return true;
}

bool Reader::I32(int32_t* v) {
  uint32_t u;
  if (!U32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

// A length prefix larger than the bytes left fails, but the 4-byte prefix has already been
// consumed.
bool Reader::Str(std::string* s) {
  uint32_t n;
  if (!U32(&n) || in_.size() < n) return false;
  s->assign(in_.data(), n);
  in_.remove_prefix(n);
  return true;
}

// The field order here is the wire format; Decode must read exactly the same order.
std::string WindowRecord::Encode() const {
  Writer w;
  for (uint32_t v : {hwnd, parent, pid, style, ex_style}) w.U32(v);
  for (int32_t v : {x, y, width, height, screen_x, screen_y}) w.I32(v);
  w.Str(class_name);
  w.Str(title);
  w.Str(endpoint);
  return std::move(w.data());
}

// Stops at the first short field and returns false, leaving out partly filled.
bool WindowRecord::Decode(std::string_view in, WindowRecord* out) {
  Reader r(in);
  return r.U32(&out->hwnd) && r.U32(&out->parent) && r.U32(&out->pid) && r.U32(&out->style) &&
         r.U32(&out->ex_style) && r.I32(&out->x) && r.I32(&out->y) && r.I32(&out->width) &&
         r.I32(&out->height) && r.I32(&out->screen_x) && r.I32(&out->screen_y) &&
         r.Str(&out->class_name) && r.Str(&out->title) && r.Str(&out->endpoint);
}

// The size field is set here from the payload, whatever the caller put in it. An empty payload
// sends only the header iovec. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a
// SIGPIPE.
Status SendFrame(int fd, Header header, std::string_view payload, int pass_fd) {
  header.size = static_cast<uint32_t>(sizeof(Header) + payload.size());
  iovec iov[2] = {{&header, sizeof(Header)}, {const_cast<char*>(payload.data()), payload.size()}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = payload.empty() ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (pass_fd >= 0) {
    std::memset(control, 0, sizeof(control));
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pass_fd, sizeof(int));
  }
  for (;;) {
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0 && static_cast<size_t>(n) == header.size) return Status::Ok();
    // On a packet socket a partial send cannot be resumed, so it is an error.
    if (n >= 0) return Status::IoError("send: a packet went out cut short");
    if (errno == EINTR) continue;
    // Reported as kUnavailable so that Request waits for POLLOUT and sends again.
    if (errno == EAGAIN) return Status::Unavailable("would block");
    return Status::IoError(std::string("send: ") + std::strerror(errno));
  }
}

// *sent carries progress across calls. Example: with *sent at 10, the header's remaining bytes and
// the whole payload go out together; once the header is done, sending resumes inside the payload.
// A full socket also returns Ok, so callers compare *sent with FrameSize to know whether the frame
// is complete.
Status SendFramePart(int fd, Header header, std::string_view payload, size_t* sent) {
  header.size = static_cast<uint32_t>(FrameSize(payload));
  while (*sent < header.size) {
    iovec iov[2];
    int count = 0;
    if (*sent < sizeof(Header)) {
      iov[count++] = {reinterpret_cast<char*>(&header) + *sent, sizeof(Header) - *sent};
      if (!payload.empty()) iov[count++] = {const_cast<char*>(payload.data()), payload.size()};
    } else {
      size_t at = *sent - sizeof(Header);
      iov[count++] = {const_cast<char*>(payload.data()) + at, payload.size() - at};
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return Status::Ok();  // full: the rest waits for room
      return Status::IoError(std::string("send: ") + std::strerror(errno));
    }
    *sent += static_cast<size_t>(n);
  }
  return Status::Ok();
}

// SIOCOUTQ reports the bytes still queued in this socket's send buffer; an ioctl failure reads as
// 0.
size_t UnreadBytes(int fd) {
  int queued = 0;
  if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

// Reads one packet per call into a 256 KiB thread-local buffer. A larger packet sets MSG_TRUNC and
// fails as Corruption. Received descriptors get close-on-exec through MSG_CMSG_CLOEXEC.
Status ReceivePacket(int fd, Header* header, std::string* payload, int* passed_fd) {
  *passed_fd = -1;
  // Left uninitialised: the pages a packet does not reach are never touched, so a thread that
  // only gets small packets keeps a page or two of it resident, not the quarter megabyte.
  constexpr size_t kRoom = 256 * 1024;
  thread_local std::unique_ptr<char[]> room(new char[kRoom]);
  Header h;
  iovec iov[2] = {{&h, sizeof(Header)}, {room.get(), kRoom}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n;
  do {
    n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Status::Unavailable("no packet");
  if (n < 0) return Status::IoError(std::string("receive: ") + std::strerror(errno));
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      // The number of descriptors is the control message length beyond an empty header, divided by
      // the size of an int.
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int got;
        std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        if (*passed_fd < 0) {
          *passed_fd = got;
        } else {
          close(got);  // more than one descriptor is never sent; do not leak them
        }
      }
    }
  }
  if (n == 0) return Status::NotFound("closed");
  // Rejects a packet shorter than a Header, one cut short, or one whose size field disagrees with
  // the bytes received.
  if (static_cast<size_t>(n) < sizeof(Header) || (msg.msg_flags & MSG_TRUNC) ||
      h.size != static_cast<uint32_t>(n)) {
    if (*passed_fd >= 0) close(*passed_fd);
    *passed_fd = -1;
    return Status::Corruption("malformed frame");
  }
  *header = h;
  payload->assign(room.get(), static_cast<size_t>(n) - sizeof(Header));
  return Status::Ok();
}

// Compacts unread bytes to the front once more than 128 KiB has been consumed. Grows the buffer to
// the larger of double its size or 256 KiB when less than 64 KiB stays free. Reads until the
// socket would block, a read leaves room unfilled, or the peer closes.
Status StreamReader::Fill(int fd) {
  // The buffer keeps its size; only [start_, end_) holds unread bytes. Growing a string for
  // each read would clear a quarter megabyte per message.
  constexpr size_t kRoom = 256 * 1024;
  if (start_ == end_) {
    start_ = end_ = 0;
  } else if (start_ > kRoom / 2) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  for (;;) {
    if (capacity_ - end_ < kRoom / 4) {
      // Uninitialised room: only the bytes that arrive touch its pages.
      const size_t grown = std::max(capacity_ * 2, kRoom);
      std::unique_ptr<char[]> bigger(new char[grown]);
      // Copies at the same offset, so start_ and end_ stay valid in the new buffer.
      if (end_ > start_) std::memcpy(bigger.get() + start_, buffer_.get() + start_, end_ - start_);
      buffer_ = std::move(bigger);
      capacity_ = grown;
    }
    size_t room = capacity_ - end_;
    ssize_t n = recv(fd, buffer_.get() + end_, room, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return Status::Ok();
      return Status::IoError(std::string("receive: ") + std::strerror(errno));
    }
    if (n == 0) return Status::NotFound("closed");
    end_ += static_cast<size_t>(n);
    // A read that filled all the room may have left more in the socket, so only that case loops.
    if (static_cast<size_t>(n) < room) return Status::Ok();
  }
}

// Peeks the header without consuming it. A size below the header size or above kMaxFrame sets
// corrupt_ for good. A complete frame copies its payload and advances start_ past the whole frame.
bool StreamReader::Next(Header* header, std::string* payload) {
  size_t avail = end_ - start_;
  if (avail < sizeof(Header)) return false;
  Header h;
  std::memcpy(&h, buffer_.get() + start_, sizeof(Header));
  if (h.size < sizeof(Header) || h.size > kMaxFrame) {
    corrupt_ = true;
    return false;
  }
  // Not complete yet. No room is made for the announced size: Fill grows the buffer as the
  // bytes come, so a header alone costs the receiver nothing.
  if (avail < h.size) return false;
  *header = h;
  payload->assign(buffer_.get() + start_ + sizeof(Header), h.size - sizeof(Header));
  start_ += h.size;
  return true;
}

// Example: a device_root of "/d" gives "/d/run/windows.sock".
std::string ServerSocketPath(const std::string& device_root) {
  return device_root + "/run/windows.sock";
}

// A name starting with '@' becomes an abstract address: its first byte is NUL and no terminator is
// counted. Any other name's length includes the terminating NUL that memset already wrote.
// Example: "/d/s" gives the offset of sun_path plus 5.
bool MakeAddress(const std::string& name, void* out, unsigned* length) {
  auto* addr = static_cast<sockaddr_un*>(out);
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (name.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, name.data(), name.size());
  if (!name.empty() && name[0] == '@') addr->sun_path[0] = '\0';
  *length = static_cast<unsigned>(offsetof(sockaddr_un, sun_path) + name.size() +
                                  (name[0] == '@' ? 0 : 1));
  return true;
}

}  // namespace platform::linux_backend::wire
