/*
 * Opens a device folder on the host and keeps its device.json in step with a DeviceProfile. Open
 * creates the folder layout, makes run/ and the private files owner-only, writes a default profile
 * when none exists, and then reads the profile from disk. Parsing maps the known settings onto
 * fields and keeps every other top-level key as its JSON text; formatting writes those keys back
 * after the known ones. Files are replaced by writing a synced temporary and renaming or linking
 * it into place. Phone paths become host paths one component at a time, matching existing entries
 * without regard to letter case.
 */
#include "platform/linux/device/device_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/text.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/device/owner_only.h"

namespace platform::linux_backend {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The settings parsed into named fields. Any other top-level key goes to extra, and formatting
// skips extra entries with these names so that the field's value wins.
constexpr const char* kKnownKeys[] = {
    "screen_width",   "screen_height", "dpi",         "os_version", "platform_type",
    "ansi_code_page", "locale",        "hour_format", "time_zone",  "clock_offset_seconds"};

bool IsKnownKey(const std::string& key) {
  for (const char* k : kKnownKeys) {
    if (key == k) return true;
  }
  return false;
}

// Reads the whole file in binary mode, so line endings reach the parser unchanged.
Status ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::FromErrno(errno, "cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return Status::Ok();
}

// Writes `text` to a temporary file beside `path` and syncs it; returns the temporary's name.
Result<std::string> WriteTemp(const std::string& path, const std::string& text) {
  // The process id in the name keeps two programs writing the same file at once on separate
  // temporaries; for example, process 4211 uses device.json.tmp.4211.
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Status::FromErrno(errno, "cannot write " + tmp);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    // An interrupted write is retried at the same position.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Status s = Status::FromErrno(errno, "cannot write " + tmp);
      close(fd);
      unlink(tmp.c_str());
      return s;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Synced before the caller renames or links it, so the name never points at a partly written
  // file.
  fsync(fd);
  close(fd);
  return tmp;
}

Status MakeDir(const std::string& path) {
  // EEXIST is accepted only when the existing entry is a folder; a plain file of that name gives
  // InvalidArgument.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::Ok();
    return Status::InvalidArgument(path + " exists and is not a folder");
  }
  return Status::FromErrno(errno, "cannot create " + path);
}

// Accepted only when the tz database can build a zone from the id; an empty id is rejected before
// that lookup.
bool ValidZone(const std::string& id) { return !id.empty() && TzdbTimeZone::Create(id).ok(); }

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  // A string made only of blanks gives an empty string; for example, "  UTC\n" gives "UTC".
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::string HostTimeZoneId() {
  std::string text;
  // Only the first line of /etc/timezone counts; an id the tz database rejects falls through to
  // the link.
  if (ReadText("/etc/timezone", &text).ok()) {
    std::string id = Trim(text.substr(0, text.find('\n')));
    if (ValidZone(id)) return id;
  }
  std::error_code ec;
  fs::path link = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = link.string();
    size_t at = s.find("zoneinfo/");
    // 9 is the length of "zoneinfo/", so a link to /usr/share/zoneinfo/Asia/Tokyo yields
    // "Asia/Tokyo".
    if (at != std::string::npos && ValidZone(s.substr(at + 9))) return s.substr(at + 9);
  }
  return "UTC";
}

Result<DeviceProfile> ParseDeviceProfile(std::string_view json_text) {
  Json j;
  try {
    // Parse errors are caught and returned as Corruption rather than thrown to the caller.
    j = Json::parse(json_text.begin(), json_text.end());
  } catch (const Json::parse_error& e) {
    return Status::Corruption(std::string("device.json is not valid JSON: ") + e.what());
  }
  if (!j.is_object()) return Status::Corruption("device.json does not hold a JSON object");
  DeviceProfile p;
  // A missing key keeps the field's default. A value present but not an integer is rejected (96.0
  // or "96" fail), and get converts it to the field's own type.
  auto number = [&](const char* key, auto* field) -> Status {
    if (!j.contains(key)) return Status::Ok();
    if (!j[key].is_number_integer()) {
      return Status::Corruption(std::string("device.json: \"") + key + "\" must be a whole number");
    }
    *field = j[key].get<std::remove_pointer_t<decltype(field)>>();
    return Status::Ok();
  };
  auto text = [&](const char* key, std::string* field) -> Status {
    if (!j.contains(key)) return Status::Ok();
    if (!j[key].is_string()) {
      return Status::Corruption(std::string("device.json: \"") + key + "\" must be a string");
    }
    *field = j[key].get<std::string>();
    return Status::Ok();
  };
  // Defaults to "5.2" so that a profile without os_version still yields major 5, minor 2.
  std::string os_version = "5.2";
  // Every lambda in the braced list runs in order before the loop starts, so all fields are
  // assigned first; the loop then returns the first failure in key order.
  for (Status s :
       {number("screen_width", &p.screen_width), number("screen_height", &p.screen_height),
        number("dpi", &p.dpi), text("os_version", &os_version),
        text("platform_type", &p.platform_type), number("ansi_code_page", &p.ansi_code_page),
        text("locale", &p.locale), number("hour_format", &p.hour_format),
        text("time_zone", &p.time_zone), number("clock_offset_seconds", &p.clock_offset_seconds)}) {
    if (!s.ok()) return s;
  }
  // 0, 12 and 24 are the only hour formats kept; any other number makes the whole profile
  // Corruption.
  if (p.hour_format != 0 && p.hour_format != 12 && p.hour_format != 24) {
    return Status::Corruption("device.json: \"hour_format\" must be 0, 12 or 24");
  }
  // Two integers joined by a dot are required: "5" fails, while "5.2beta" passes as 5 and 2
  // because sscanf ignores the trailing text.
  if (sscanf(os_version.c_str(), "%d.%d", &p.os_major, &p.os_minor) != 2) {
    return Status::Corruption("device.json: \"os_version\" must look like \"5.2\"");
  }
  // Unknown keys keep their value as dumped JSON text, so ["NLG0:"] is stored as the text
  // ["NLG0:"] and written back unchanged.
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!IsKnownKey(it.key())) p.extra[it.key()] = it.value().dump();
  }
  return p;
}

// ordered_json keeps insertion order, so the known settings always appear first and in this order,
// followed by the extra keys.
std::string FormatDeviceProfile(const DeviceProfile& p) {
  Json j;
  j["screen_width"] = p.screen_width;
  j["screen_height"] = p.screen_height;
  j["dpi"] = p.dpi;
  j["os_version"] = std::to_string(p.os_major) + "." + std::to_string(p.os_minor);
  j["platform_type"] = p.platform_type;
  j["ansi_code_page"] = p.ansi_code_page;
  j["locale"] = p.locale;
  j["hour_format"] = p.hour_format;
  j["time_zone"] = p.time_zone;
  j["clock_offset_seconds"] = p.clock_offset_seconds;
  for (const auto& [key, text] : p.extra) {
    if (IsKnownKey(key)) continue;
    // Parsed without exceptions; extra text that is not valid JSON is written back as a JSON
    // string holding that text.
    Json v = Json::parse(text, nullptr, false);
    j[key] = v.is_discarded() ? Json(text) : v;
  }
  // Indented by two spaces and ended with a newline.
  return j.dump(2) + "\n";
}

// An empty $DEVICE_ROOT counts as unset. If absolute() fails, the path is used as given. Trailing
// slashes are removed, except for "/" itself, so "dev/" run from /home/u gives /home/u/dev.
std::string DeviceRoot::Resolve(std::string_view flag_value) {
  std::string dir(flag_value);
  if (dir.empty()) {
    const char* env = getenv(kDeviceRootVariable);
    dir = (env != nullptr && *env != '\0') ? env : "./device";
  }
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  std::string out = ec ? dir : abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

Result<std::unique_ptr<DeviceRoot>> DeviceRoot::Open(const std::string& dir) {
  std::error_code ec;
  // A device folder made here is its owner's alone; one that exists keeps its mode (it may be
  // a folder the user chose), and what must stay private is tightened inside it below.
  if (fs::create_directories(dir, ec) && !ec) chmod(dir.c_str(), 0700);
  // An error from create_directories is reported even when the folder was partly made.
  if (ec) return Status::FromErrno(ec.value(), "cannot create device folder " + dir);
  // The file-system folders get mode 0755 through MakeDir; an existing folder is kept as it is.
  for (const std::string& sub :
       {dir + "/fs", dir + "/fs/Program Files", dir + "/fs/Windows", dir + "/fs/My Documents"}) {
    if (Status s = MakeDir(sub); !s.ok()) return s;
  }
  // run/ is created with mode 0700, or an existing run/ loses group and other access.
  if (Status s = MakeOwnerOnlyFolder(dir + "/run"); !s.ok()) return s;
  std::unique_ptr<DeviceRoot> root(new DeviceRoot(dir, DeviceProfile()));
  const std::string profile_path = root->ProfilePath();
  // Files that do not exist yet are skipped by TightenToOwner; ones that do lose group and other
  // access.
  for (const std::string& file : {profile_path, root->RegistryPath(), root->RegistryPath() + "-wal",
                                  root->RegistryPath() + "-shm"}) {
    TightenToOwner(file);
  }
  // A default profile is written only when device.json is missing; an existing one, even a corrupt
  // one, is never overwritten here.
  if (access(profile_path.c_str(), F_OK) != 0) {
    DeviceProfile fresh;
    fresh.time_zone = HostTimeZoneId();
    Result<std::string> tmp = WriteTemp(profile_path, FormatDeviceProfile(fresh));
    if (!tmp.ok()) return tmp.status();
    // link() rather than rename(): another program creating the device at the same moment
    // keeps its file, and both then read the same one.
    int rc = link(tmp->c_str(), profile_path.c_str());
    // errno is saved before unlink, which could change it.
    int err = errno;
    unlink(tmp->c_str());
    // EEXIST means another program linked its profile first; that file is the one read below.
    if (rc != 0 && err != EEXIST) return Status::FromErrno(err, "cannot create " + profile_path);
  }
  // The profile is read back from disk even when it was just written, so the root holds whichever
  // file won.
  Result<DeviceProfile> profile = root->LoadProfile();
  if (!profile.ok()) return profile.status();
  root->profile_ = std::move(profile).value();
  return root;
}

Result<DeviceProfile> DeviceRoot::LoadProfile() const {
  std::string text;
  if (Status s = ReadText(ProfilePath(), &text); !s.ok()) return s;
  Result<DeviceProfile> p = ParseDeviceProfile(text);
  // Keeps the parser's error code and puts the file's path in front of its message.
  if (!p.ok()) return Status(p.code(), ProfilePath() + ": " + p.status().message());
  return p;
}

Status DeviceRoot::SaveProfile(const DeviceProfile& profile) {
  Result<std::string> tmp = WriteTemp(ProfilePath(), FormatDeviceProfile(profile));
  if (!tmp.ok()) return tmp.status();
  // rename swaps the file atomically, so readers see either the old whole file or the new one; on
  // failure the temporary is removed.
  if (rename(tmp->c_str(), ProfilePath().c_str()) != 0) {
    Status s = Status::FromErrno(errno, "cannot replace " + ProfilePath());
    unlink(tmp->c_str());
    return s;
  }
  // The cached profile changes only after the new file is in place.
  profile_ = profile;
  return Status::Ok();
}

Result<std::string> DeviceRoot::HostPath(std::string_view phone_path) const {
  return HostPathIn(FsDir(), phone_path);
}

// Walks the relative path one component at a time. With fs/Windows holding readme.txt,
// "windows/Readme.TXT" resolves to fs/Windows/readme.txt.
Result<std::string> HostPathIn(const std::string& fs_dir, std::string_view phone_path) {
  Result<std::string> rel = PhonePathToRelative(phone_path);
  if (!rel.ok()) return rel.status();
  std::string host = fs_dir;
  bool exists = true;
  size_t start = 0;
  while (start < rel->size()) {
    size_t end = rel->find('/', start);
    if (end == std::string::npos) end = rel->size();
    std::string part = rel->substr(start, end - start);
    // Once one component is missing, later ones are not searched, because a missing folder cannot
    // hold entries; they keep their spelling.
    if (exists && access((host + "/" + part).c_str(), F_OK) != 0) {
      // Find the entry the way the phone would: ignoring letter case.
      exists = false;
      // If the folder cannot be opened, the part keeps the spelling it was given.
      if (DIR* d = opendir(host.c_str())) {
        while (dirent* e = readdir(d)) {
          // When several entries differ only in case, the first one readdir returns is used.
          if (EqualsIgnoreCase(e->d_name, part)) {
            part = e->d_name;
            exists = true;
            break;
          }
        }
        closedir(d);
      }
    }
    host += "/" + part;
    start = end + 1;
  }
  return host;
}

std::string DeviceRoot::SpecialFolderHostPath(SpecialFolder folder) const {
  // Falls back to fs/ itself when the folder's phone path cannot be mapped.
  return HostPath(SpecialFolderPath(folder)).value_or(FsDir());
}

}  // namespace platform::linux_backend
