/*
 * Escapes text for HTML or XML in one pass, writing each markup character as its entity and
 * copying every other byte, including multi-byte UTF-8, unchanged.
 */
#include "platform/core/markup.h"

namespace platform {

std::string EscapeMarkup(std::string_view text, bool apostrophe) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        if (apostrophe) {
          out += "&apos;";
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace platform
