// The platform's "coredll.dll" entry points on this device. Those with nothing real behind
// them yet are stand-ins that record each call, so that tests see what the system asked for:
// in memory, and as a line in run/calls.log of the device whose libraries were set up last.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/processes/dl_libraries.h"

namespace platform::linux_backend {

BuiltinTable CoredllTable();

// "RasIOControl(0, 25)" and the like, in call order, for this process.
std::vector<std::string> CoredllCalls();
void ClearCoredllCalls();
// Where calls are also appended ("" = nowhere).
void SetCoredllCallLog(const std::filesystem::path& file);

}  // namespace platform::linux_backend
