// devicectl reg: read and change the device's registry from the shell.
#include <cstdio>

#include "devicehost/devicectl.h"
#include "platform/linux/registry/sqlite_registry.h"

namespace devicehost {

namespace {

using platform::ErrorCode;
using platform::RegKeyPath;
using platform::RegType;
using platform::RegValue;
using platform::Registry;
using platform::Status;

constexpr const char* kUsage =
    "devicectl reg get KEYPATH NAME\n"
    "devicectl reg set KEYPATH [NAME (--dword N | --text S)]\n"
    "devicectl reg list KEYPATH\n"
    "devicectl reg delete KEYPATH [NAME]";

// A text value on one line of `reg list`: control characters as \xHH.
std::string OneLine(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // For example, a tab becomes \x09 and a newline becomes \x0A. Bytes from 0x80 up pass through,
    // so multibyte text stays intact.
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Get(CtlContext& ctx, Registry& reg, const RegKeyPath& key, const std::string& name) {
  auto v = reg.GetValue(key.root, key.path, name);
  if (!v.ok()) return ctx.Fail(v.status());
  // A DWORD prints in decimal. Any other type prints its text unescaped, unlike in list.
  if (v->type == RegType::kDword) {
    std::printf("%u\n", v->dword);
  } else {
    std::printf("%s\n", v->text.c_str());
  }
  return kExitOk;
}

int List(CtlContext& ctx, Registry& reg, const RegKeyPath& key) {
  auto subkeys = reg.ListSubkeys(key.root, key.path);
  if (!subkeys.ok()) return ctx.Fail(subkeys.status());
  auto values = reg.ListValues(key.root, key.path);
  if (!values.ok()) return ctx.Fail(values.status());
  // Subkeys come first, in brackets, then the values. A value with an empty name shows as
  // "(default)".
  for (const std::string& s : *subkeys) std::printf("[%s]\n", s.c_str());
  for (const RegValue& v : *values) {
    std::string name = v.name.empty() ? "(default)" : v.name;
    if (v.type == RegType::kDword) {
      std::printf("%s (dword) = %u\n", name.c_str(), v.dword);
    } else {
      std::printf("%s (text) = %s\n", name.c_str(), OneLine(v.text).c_str());
    }
  }
  return kExitOk;
}

int Set(CtlContext& ctx, Registry& reg, const RegKeyPath& key, const std::vector<std::string>& args) {
  // args: [NAME --dword N | NAME --text S]
  if (args.size() != 0 && args.size() != 3) return ctx.Usage("reg set: wrong number of arguments", kUsage);
  RegValue value;
  if (args.size() == 3) {
    value.name = args[0];
    if (args[1] == "--dword") {
      long long n = 0;
      // ParseInteger also takes hex, so "0x10" stores 16. A negative number or one above
      // 0xFFFFFFFF is refused.
      if (!ParseInteger(args[2], &n) || n < 0 || n > 0xFFFFFFFFLL) {
        return ctx.Usage("reg set: --dword takes a number from 0 to 4294967295", kUsage);
      }
      value = RegValue::Dword(args[0], static_cast<uint32_t>(n));
    } else if (args[1] == "--text") {
      value = RegValue::Text(args[0], args[2]);
    } else {
      return ctx.Usage("reg set: give the value with --dword N or --text S", kUsage);
    }
    // The name is checked before CreateKey, so a bad name leaves the registry untouched.
    if (Status s = platform::CheckRegValueName(value.name); !s.ok()) {
      return ctx.Usage("reg set: " + s.message(), kUsage);
    }
  }
  // The key is created before the value is set, so "set" works on a path that does not exist yet.
  auto created = reg.CreateKey(key.root, key.path);
  if (!created.ok()) return ctx.Fail(created.status());
  if (args.size() == 3) {
    if (Status s = reg.SetValue(key.root, key.path, value); !s.ok()) return ctx.Fail(s);
  }
  // What a user sets by hand should survive the device being switched off.
  if (Status s = reg.Flush(key.root, key.path); !s.ok()) return ctx.Fail(s);
  return kExitOk;
}

int Delete(CtlContext& ctx, Registry& reg, const RegKeyPath& key, const std::vector<std::string>& args) {
  Status s = args.empty() ? reg.DeleteKey(key.root, key.path)
                          : reg.DeleteValue(key.root, key.path, args[0]);
  // An invalid argument, such as a bad name, gives the usage exit code. Other errors give the
  // failure code.
  if (s.code() == ErrorCode::kInvalidArgument) return ctx.Usage("reg delete: " + s.message(), kUsage);
  if (!s.ok()) return ctx.Fail(s);
  // Make the deletion durable: flush the key, or the parent of a deleted key.
  std::string flushed = key.path;
  if (args.empty()) {
    // A deleted key is flushed through its parent; "Software\Foo\Bar" flushes "Software\Foo". A
    // key with no backslash flushes the empty path under its root.
    size_t slash = flushed.rfind('\\');
    flushed = slash == std::string::npos ? std::string() : flushed.substr(0, slash);
  }
  if (Status f = reg.Flush(key.root, flushed); !f.ok()) return ctx.Fail(f);
  return kExitOk;
}

int RunReg(CtlContext& ctx, const std::vector<std::string>& args) {
  if (args.size() < 2) return ctx.Usage("reg: missing verb or key path", kUsage);
  const std::string& verb = args[0];
  // args[0] is the verb, args[1] the key path, and the rest go to the verb.
  std::vector<std::string> rest(args.begin() + 2, args.end());
  bool known = verb == "get" || verb == "set" || verb == "list" || verb == "delete";
  if (!known) return ctx.Usage("reg: unknown verb \"" + verb + "\"", kUsage);
  // The argument counts are checked before the key path is parsed and before the device or
  // registry is opened.
  if ((verb == "get" && rest.size() != 1) || (verb == "list" && !rest.empty()) ||
      (verb == "delete" && rest.size() > 1)) {
    return ctx.Usage("reg " + verb + ": wrong number of arguments", kUsage);
  }
  auto key = platform::ParseRegKeyPath(args[1]);
  if (!key.ok()) return ctx.Usage("reg: " + key.status().message(), kUsage);

  auto root = ctx.Root();
  if (!root.ok()) return ctx.Fail(root.status());
  platform::linux_backend::SqliteRegistry::Options options;
  // Reading a device that has no registry yet must not create one.
  options.create_if_missing = verb == "set";
  auto reg = platform::linux_backend::SqliteRegistry::Open((*root)->RegistryPath(), options);
  // For every verb but set, a registry file that does not exist is reported as the key not being
  // found, naming the key.
  if (!reg.ok() && reg.code() == ErrorCode::kNotFound && verb != "set") {
    return ctx.Fail(platform::Status::NotFound("registry key " + platform::RegKeyDisplayName(key->root, key->path) +
                                               " not found (the device has no registry yet)"));
  }
  if (!reg.ok()) return ctx.Fail(reg.status());
  Registry& r = **reg;
  if (verb == "get") return Get(ctx, r, *key, rest[0]);
  if (verb == "list") return List(ctx, r, *key);
  if (verb == "set") return Set(ctx, r, *key, rest);
  // Only "delete" is left here, since the verb was checked above.
  return Delete(ctx, r, *key, rest);
}

const CtlCommandRegistration kRegistration({"reg", kUsage, &RunReg});

}  // namespace

}  // namespace devicehost
