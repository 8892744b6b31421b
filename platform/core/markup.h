// Text put into HTML or XML markup: the characters that would be read as markup written as
// entities.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// & < > and " as entities; with `apostrophe` also ' (an XML attribute in either quote).
std::string EscapeMarkup(std::string_view text, bool apostrophe = false);

}  // namespace platform
