// Module handles: the 32-bit handle of a program (module) that a traffic report names, and the
// platform's module-file-name call that turns it into the program's phone path.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using ModuleHandle = uint32_t;
inline constexpr ModuleHandle kNoModule = 0;

class Modules {
 public:
  Modules() = default;
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;
  virtual ~Modules() = default;

  // The phone path of the module's executable ("\Program Files\App\App.exe"), or "" when the
  // handle names no module (kNoModule, an unknown or stale handle). Thread-safe; cheap enough
  // to call once per traffic report.
  virtual std::string ModuleFileName(ModuleHandle module) = 0;
};

}  // namespace platform
