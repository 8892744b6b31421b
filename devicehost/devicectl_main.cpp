// devicectl [--device DIR] COMMAND ARGS...: finds the command family and runs it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicehost/devicectl.h"

namespace devicehost {

namespace {

// A function-local static is built on its first call, so each CtlCommandRegistration can append
// here from another file's static initializer without depending on the order in which files are
// initialized.
std::vector<CtlCommand>& Table() {
  static std::vector<CtlCommand> table;
  return table;
}

void PrintHelp(FILE* out) {
  std::fprintf(out, "usage: devicectl [--device DIR] COMMAND ...\n");
  std::fprintf(out,
               "The device is DIR, else $DEVICE_ROOT, else ./device (created on first use).\n");
  // CtlCommands returns the commands sorted, so the help text lists them by name whatever order
  // they registered in.
  for (const CtlCommand& c : CtlCommands()) std::fprintf(out, "%s\n", c.usage);
}

}  // namespace

CtlCommandRegistration::CtlCommandRegistration(const CtlCommand& command) {
  // Each registration appends a copy. A duplicate name is not rejected; Main then runs whichever
  // copy comes first after sorting.
  Table().push_back(command);
}

std::vector<CtlCommand> CtlCommands() {
  // The table is copied and then sorted with strcmp. For example, "open", "ps", "reg" and "start"
  // always come out in that order, whatever order they registered in.
  std::vector<CtlCommand> sorted = Table();
  std::sort(sorted.begin(), sorted.end(), [](const CtlCommand& a, const CtlCommand& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  return sorted;
}

platform::Result<platform::linux_backend::DeviceRoot*> CtlContext::Root() {
  // The device is opened on the first call and reused after that. A failed open is not cached, so
  // the next call tries again.
  if (!root_) {
    auto root = platform::linux_backend::DeviceRoot::Open(device_dir_);
    if (!root.ok()) return root.status();
    root_ = std::move(root).value();
  }
  return root_.get();
}

platform::Result<std::unique_ptr<platform::linux_backend::LinuxWindowSystem>>
CtlContext::Windows() {
  auto root = Root();
  if (!root.ok()) return root.status();
  // Each call builds a new window system on the device directory, and the caller owns it. One that
  // does not connect is reported as Unavailable.
  auto ws = std::make_unique<platform::linux_backend::LinuxWindowSystem>(root.value()->dir());
  if (!ws->connected()) {
    return platform::Status::Unavailable("no devicehost runs on " + root.value()->dir());
  }
  return ws;
}

int CtlContext::Fail(const platform::Status& status) { return Fail(status.message()); }

int CtlContext::Fail(std::string_view message) {
  // The string_view need not end in a NUL, so its length goes into %.*s.
  std::fprintf(stderr, "devicectl: %.*s\n", static_cast<int>(message.size()), message.data());
  return kExitFailed;
}

int CtlContext::Usage(std::string_view problem, std::string_view usage) {
  std::fprintf(stderr, "devicectl: %.*s\n%.*s\n", static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(usage.size()), usage.data());
  return kExitUsage;
}

bool ParseInteger(std::string_view text, long long* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The prefix needs more than two characters, so "0x" alone stays base 10 and then fails on 'x'.
  // For example, "-0x1F" parses as negative, base 16, v = 31, giving -31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // The limit counts digits after the sign and prefix. In decimal, 18 digits stay below 10^18,
  // which fits a long long.
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
  }
  *value = negative ? -v : v;
  return true;
}

int Main(int argc, char** argv) {
  std::string device_flag;
  int i = 1;
  // Options are read only before the command name. Anything after the command goes to the command,
  // including "--help".
  while (i < argc && argv[i][0] == '-') {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(stdout);
      return kExitOk;
    }
    // A trailing "--device" with no value falls through to the unknown-option branch.
    if (arg == "--device" && i + 1 < argc) {
      device_flag = argv[i + 1];
      i += 2;
    } else if (arg.starts_with("--device=")) {
      // 9 is the length of "--device=". The rest of the argument, possibly empty, is taken as the
      // directory.
      device_flag = std::string(arg.substr(9));
      ++i;
    } else {
      std::fprintf(stderr, "devicectl: unknown option %s\n", argv[i]);
      PrintHelp(stderr);
      return kExitUsage;
    }
  }
  if (i >= argc) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  std::string_view name = argv[i];
  if (name == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  for (const CtlCommand& c : CtlCommands()) {
    if (name == c.name) {
      // A context is made only once a command matches, so help and unknown commands never open a
      // device.
      CtlContext ctx(platform::linux_backend::DeviceRoot::Resolve(device_flag));
      // The command sees only the arguments after its own name.
      std::vector<std::string> args(argv + i + 1, argv + argc);
      return c.run(ctx, args);
    }
  }
  std::fprintf(stderr, "devicectl: unknown command \"%s\"\n", argv[i]);
  PrintHelp(stderr);
  return kExitUsage;
}

}  // namespace devicehost

int main(int argc, char** argv) { return devicehost::Main(argc, argv); }
