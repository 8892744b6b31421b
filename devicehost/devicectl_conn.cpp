// devicectl conn: bring the device's connections up and down and show which are up, as the
// platform lists them for the programs of the device.
#include <cstdio>
#include <optional>

#include "devicehost/devicectl.h"
#include "platform/linux/device/device_clock.h"
#include "platform/linux/network/connection_settings.h"
#include "platform/linux/network/connection_state.h"
#include "platform/linux/registry/sqlite_registry.h"

namespace devicehost {

namespace {

using platform::Result;
using platform::Status;
using platform::linux_backend::ConnectionKind;
using platform::linux_backend::ConnectionSettings;
using platform::linux_backend::ConnectionState;
using platform::linux_backend::DeviceRoot;

constexpr const char* kUsage =
    "devicectl conn up NAME [--modem | --cellular] [--adapter ADAPTER]\n"
    "devicectl conn down NAME\n"
    "devicectl conn list";

struct UpOptions {
  std::string name;
  std::optional<ConnectionKind> kind;
  std::optional<std::string> adapter;
};

// NAME and the options in any order.
std::optional<std::string> ParseUp(const std::vector<std::string>& args, UpOptions* options) {
  // The loop starts at 1 to skip the verb "up". When --modem and --cellular are both given, the
  // last one counts.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--modem" || a == "--cellular") {
      options->kind = a == "--modem" ? ConnectionKind::kModem : ConnectionKind::kCellular;
    } else if (a == "--adapter") {
      if (i + 1 >= args.size()) return "conn up: --adapter needs a name";
      options->adapter = args[++i];
      // An empty string after --adapter is refused like a missing one.
      if (options->adapter->empty()) return "conn up: --adapter needs a name";
    } else if (a.starts_with("--")) {
      return "conn up: unknown option " + a;
    } else if (options->name.empty()) {
      options->name = a;
    } else {
      return "conn up: more than one NAME";
    }
  }
  // On success the result is empty; otherwise it is the message to show with the usage.
  if (options->name.empty()) return "conn up: NAME is missing";
  return std::nullopt;
}

// The profile's entries; an unreadable profile lists connections as plain cellular ones.
ConnectionSettings LoadSettings(DeviceRoot& root) {
  // A profile that cannot be read passes its status on as a failed settings result, so both
  // failures end in the single fallback below.
  Result<platform::DeviceProfile> profile = root.LoadProfile();
  Result<ConnectionSettings> settings =
      profile.ok() ? platform::linux_backend::ParseConnectionSettings(*profile)
                   : Result<ConnectionSettings>(profile.status());
  if (settings.ok()) return *settings;
  std::fprintf(stderr, "devicectl: %s; connections are listed as cellular\n",
               settings.status().message().c_str());
  return platform::linux_backend::DefaultConnectionSettings();
}

int Up(CtlContext& ctx, ConnectionState& state, const ConnectionSettings& settings,
       const UpOptions& options) {
  // Kind and adapter start from the profile's listing of the name; options given on the command
  // line override each one separately.
  auto [kind, adapter] = settings.ListingOf(options.name);
  if (options.kind) kind = *options.kind;
  if (options.adapter) adapter = *options.adapter;
  if (Status s = state.Up(options.name, kind, adapter); !s.ok()) {
    // An invalid-argument error from the connection state counts as a wrong command line (exit 2),
    // not as a failure (exit 1).
    if (s.code() == platform::ErrorCode::kInvalidArgument)
      return ctx.Usage("conn up: " + s.message(), kUsage);
    return ctx.Fail(s);
  }
  return kExitOk;
}

int List(CtlContext& ctx, ConnectionState& state) {
  auto up = state.List();
  if (!up.ok()) return ctx.Fail(up.status());
  // Pending requests are read before anything is printed, so a failure prints no partial list.
  auto pending = state.Pending();
  if (!pending.ok()) return ctx.Fail(pending.status());
  for (const auto& c : *up) {
    std::printf("%s\t%s\t%s\n", platform::linux_backend::ConnectionKindName(c.kind), c.name.c_str(),
                c.adapter.c_str());
  }
  // Pending requests are printed after the connections that are up, with "pending" in the kind
  // column and an empty adapter column.
  for (const auto& p : *pending) std::printf("pending\t%s\t\n", p.name.c_str());
  return kExitOk;
}

int RunConn(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return ctx.Usage("conn: a verb is missing", kUsage);
  const std::string& verb = args[0];
  UpOptions up_options;
  // Every verb's arguments are checked before the device is opened, so a wrong command line
  // touches nothing on the device.
  if (verb == "up") {
    if (auto problem = ParseUp(args, &up_options)) return ctx.Usage(*problem, kUsage);
  } else if (verb == "down") {
    if (args.size() != 2) return ctx.Usage("conn down: give one NAME", kUsage);
  } else if (verb == "list") {
    if (args.size() != 1) return ctx.Usage("conn list: takes no arguments", kUsage);
  } else {
    return ctx.Usage("conn: unknown verb \"" + verb + "\"", kUsage);
  }

  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  platform::linux_backend::SqliteRegistry::Options options;
  // Listing a device that has no registry yet must not create one: nothing is up there.
  options.create_if_missing = verb != "list";
  auto reg = platform::linux_backend::SqliteRegistry::Open((*root)->RegistryPath(), options);
  // For list, a missing registry means nothing is up: the output is empty and the exit code is 0.
  if (!reg.ok() && reg.code() == platform::ErrorCode::kNotFound && verb == "list") return kExitOk;
  if (!reg.ok()) return ctx.Fail(reg.status());
  ConnectionState state(**reg, (*root)->RunDir());
  ConnectionSettings settings = LoadSettings(**root);

  // Requests of the connection manager that came due while no program looked are completed
  // first, so the list shows what the programs will see.
  if (auto clock = platform::linux_backend::DeviceClock::Open(**root); clock.ok()) {
    // Requests are completed against the device's tick count, with each name's kind and adapter
    // taken from the settings. When the clock cannot be opened, this step is skipped.
    auto done = state.CompletePending(
        (*clock)->TickCount(), std::nullopt,
        [&settings](const std::string& name) { return settings.ListingOf(name); });
    if (!done.ok()) return ctx.Fail(done.status());
  }

  if (verb == "up") return Up(ctx, state, settings, up_options);
  if (verb == "down") {
    Status s = state.Down(args[1]);
    // A failure to bring the connection down exits with 1.
    return s.ok() ? kExitOk : ctx.Fail(s);
  }
  // Only list remains here, because any other verb was refused above.
  return List(ctx, state);
}

// This static object puts "conn" into the table devicectl_main.cpp searches.
const CtlCommandRegistration kRegistration({"conn", kUsage, &RunConn});

}  // namespace

}  // namespace devicehost
