// Tallyband, the main application. With a command (report, chart) it writes the report or the
// chart picture and ends; see command_line.h and the README.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (app::IsCommandLine(args)) return app::RunCommandLine(args, stdout, stderr);
  // FIXME: the main sheet; until it is built the program only answers its command line.
  std::fprintf(stderr, "Tallyband: the window is not built yet; see Tallyband --help\n");
  return app::kExitError;
}
