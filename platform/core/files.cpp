/*
 * Maps the special folders to phone paths, and turns phone paths into relative paths by splitting
 * on either separator and resolving "." and ".." on a stack of parts.
 */
#include "platform/core/files.h"

#include <vector>

namespace platform {

const char* SpecialFolderPath(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::kProgramFiles:
      return "\\Program Files";
    case SpecialFolder::kWindows:
      return "\\Windows";
    case SpecialFolder::kMyDocuments:
      return "\\My Documents";
  }
  // Reached only for a value outside the enumerators.
  return "\\";
}

Result<std::string> PhonePathToRelative(std::string_view phone_path) {
  if (phone_path.find('\0') != std::string_view::npos) {
    return Status::InvalidArgument("phone path holds a NUL character");
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The test uses <= so the part after the last separator is handled; for example, "\a\..\b"
  // yields "b".
  while (start <= phone_path.size()) {
    size_t end = phone_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = phone_path.size();
    std::string_view part = phone_path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) {
        return Status::InvalidArgument("phone path \"" + std::string(phone_path) +
                                       "\" leaves the root");
      }
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

}  // namespace platform
