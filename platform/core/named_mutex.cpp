/*
 * Turns a program path into its single-instance mutex name: \App\App.exe becomes /App/App.exe.
 */
#include "platform/core/named_mutex.h"

namespace platform {

std::string SingleInstanceMutexName(std::string_view program_phone_path) {
  std::string name(program_phone_path);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

}  // namespace platform
