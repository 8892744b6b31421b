// Tallyband's command line, for people at a Linux prompt next to the phone's screens: the report
// and the chart as the pages make them, written to files, without a running device host.
//   Tallyband [--device DIR] report --from YYYY-MM-DD --to YYYY-MM-DD [--profile N]
//             [--text FILE] [--html FILE] [--json FILE]
//   Tallyband [--device DIR] chart --period hour|day|month --date YYYY-MM-DD [--money]
//             [--profile N] --png FILE [--size WxH] [--dpi 96|192]
// Exit 0 on success, 1 with a one-line error on stderr, 2 for bad usage.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// True when the arguments (without the program name) ask for a command rather than the window.
bool IsCommandLine(const std::vector<std::string>& args);

// Runs a command; `out` receives what goes to "-", `err` the messages.
int RunCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace app
