// A throw-away device folder (device.json, run/, fs/Windows/) and small file helpers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace backlight_testing {

// Each instance owns a new folder under the system temp directory; the destructor deletes it with
// all its contents and ignores any error.
class TempDevice {
 public:
  TempDevice() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tb-backlight-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the buffer itself, so it needs the string's writable data().
    root_ = mkdtemp(tmpl.data());
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::create_directories(root_ / "fs" / "Windows");
    // A profile exists from the start, so code under test always finds a device.json.
    WriteProfile("{}");
  }
  ~TempDevice() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::string profile() const { return (root_ / "device.json").string(); }
  void WriteProfile(const std::string& json) const { Write(root_ / "device.json", json); }

  // Parent folders are made first, so a nested file such as supplies/BAT0/capacity takes a single
  // call; the text replaces any earlier contents.
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace backlight_testing
