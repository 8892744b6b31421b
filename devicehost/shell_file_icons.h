// The shell's file information call for the Today screen's plug-ins: the small icon of a
// program file. The device's programs carry no icons of their own, so the shell draws its
// pictures for the programs it knows (the browser, the mail program) and a plain program
// picture for the rest.
#pragma once

#include <optional>
#include <string_view>

#include "platform/gfx/dc.h"

namespace devicehost {

// `host_file` is the program's file on the host ("" when the phone path maps to none); nothing
// when it does not exist. `size` is the icon's width and height in pixels.
std::optional<gfx::Icon> ProgramIcon(std::string_view phone_path, std::string_view host_file,
                                     int size);

}  // namespace devicehost
