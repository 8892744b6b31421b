#include "platform/linux/processes/dl_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <system_error>

#include "platform/core/text.h"
#include "platform/linux/power/power_queues.h"
#include "platform/linux/processes/coredll_standins.h"

namespace platform::linux_backend {

namespace fs = std::filesystem;

namespace {

class DlLibrary : public Library {
 public:
  // The link map names the file dlopen actually loaded, which Own compares against dladdr's
  // answer.
  DlLibrary(std::string name, void* handle) : name_(std::move(name)), handle_(handle) {
    link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name) {
      file_ = map->l_name;
    }
  }
  // Addresses found through this object are invalid once it is destroyed.
  ~DlLibrary() override { ::dlclose(handle_); }

  const std::string& name() const override { return name_; }
  void* Find(std::string_view export_name) override { return Own(std::string(export_name)); }
  void* FindOrdinal(uint16_t ordinal) override { return Own(OrdinalSymbolName(ordinal)); }

 private:
  // dlsym also searches the libraries this one depends on; an export is only what the
  // library itself defines.
  void* Own(const std::string& symbol) {
    void* address = ::dlsym(handle_, symbol.c_str());
    if (address == nullptr) return nullptr;
    Dl_info info{};
    // A symbol that dlsym found in a dependency reports another file name and is refused.
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || file_ != info.dli_fname) {
      return nullptr;
    }
    return address;
  }

  std::string name_;
  std::string file_;
  void* handle_;
};

class BuiltinLibrary : public Library {
 public:
  // The table is shared, not copied; SetBuiltin and SetBuiltinExport install new tables, so this
  // library keeps the exports it was loaded with.
  BuiltinLibrary(std::string name, std::shared_ptr<const BuiltinTable> table)
      : name_(std::move(name)), table_(std::move(table)) {}

  const std::string& name() const override { return name_; }
  void* Find(std::string_view export_name) override {
    for (const BuiltinExport& e : *table_) {
      if (e.name == export_name) return e.address;  // export names match exactly
    }
    return nullptr;
  }
  void* FindOrdinal(uint16_t ordinal) override {
    for (const BuiltinExport& e : *table_) {
      // Ordinal 0 means none, so it never matches, not even entries without an ordinal.
      if (ordinal != 0 && e.ordinal == ordinal) return e.address;
    }
    return nullptr;
  }

 private:
  std::string name_;
  std::shared_ptr<const BuiltinTable> table_;
};

}  // namespace

DlLibraries::DlLibraries(const fs::path& device_root) : dirs_(device_root) {
  SetBuiltin("coredll.dll", CoredllTable());
  std::error_code ec;
  // Failure is ignored; calls.log then cannot be opened and calls are kept in memory only.
  fs::create_directories(dirs_.run, ec);
  // The call log and the device profile are process-wide, so a device set up later takes them
  // over, the profile only while no watcher thread has started.
  SetCoredllCallLog(dirs_.run / "calls.log");
  power_queues::SetDeviceProfile(device_root / "device.json");
}

void DlLibraries::SetBuiltin(std::string_view library, BuiltinTable table) {
  std::lock_guard lock(mu_);
  // Keys are folded, so "CoreDll.dll" and "coredll.dll" name the same library.
  builtins_[FoldCase(library)] = std::make_shared<const BuiltinTable>(std::move(table));
}

void DlLibraries::SetBuiltinExport(std::string_view library, BuiltinExport entry) {
  std::lock_guard lock(mu_);
  std::shared_ptr<const BuiltinTable>& slot = builtins_[FoldCase(library)];
  // Libraries already loaded keep the table they were given.
  BuiltinTable table = slot ? *slot : BuiltinTable{};
  bool replaced = false;
  // Every entry with the same name is replaced; if none matches, the entry is appended.
  for (BuiltinExport& e : table) {
    if (e.name == entry.name) {
      e = entry;
      replaced = true;
    }
  }
  if (!replaced) table.push_back(std::move(entry));
  slot = std::make_shared<const BuiltinTable>(std::move(table));
}

Result<std::unique_ptr<Library>> DlLibraries::Load(std::string_view name) {
  Result<std::string> phone = NormalizePhonePath(name, ".dll");
  if (!phone.ok()) return phone.status();
  std::string file = PhoneFileName(*phone);
  std::string folder = phone->substr(0, phone->size() - file.size());
  // Only a library in \Windows\, compared without regard to case, can be a builtin; one of the
  // same name elsewhere is loaded from the device's files.
  if (EqualsIgnoreCase(folder, "\\Windows\\")) {
    std::lock_guard lock(mu_);
    auto it = builtins_.find(FoldCase(file));
    if (it != builtins_.end()) {
      return std::unique_ptr<Library>(
          std::make_unique<BuiltinLibrary>(std::string(name), it->second));
    }
  }
  Result<fs::path> host = ResolvePhoneFile(dirs_, *phone);
  if (!host.ok())
    return Status::NotFound("library " + *phone + " not found: " + host.status().message());
  // RTLD_NOW resolves all references at load, so a missing dependency fails here rather than at a
  // later call; RTLD_LOCAL keeps its symbols from serving other libraries.
  void* handle = ::dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Status::InvalidArgument("cannot load library " + *phone + ": " +
                                   (why ? why : "unknown reason"));
  }
  // The library keeps the name as the caller wrote it, not the normalized path.
  return std::unique_ptr<Library>(std::make_unique<DlLibrary>(std::string(name), handle));
}

}  // namespace platform::linux_backend
