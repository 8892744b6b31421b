/*
 * Writes and reads the one-line shortcut format. ShortcutText always quotes the program and
 * prefixes the body's size; ParseShortcut ignores that number, keeps the first line after the
 * first '#', and splits the program from its arguments at the closing quote or at the first blank.
 */
#include "platform/core/shortcut.h"

namespace platform {

std::string ShortcutText(const ShortcutTarget& target) {
  std::string body = "\"" + target.program + "\"";
  if (!target.arguments.empty()) body += " " + target.arguments;
  // For program "\a.exe" and arguments "-x" the body is "\"\a.exe\" -x", 11 bytes, giving
  // "11#\"\a.exe\" -x".
  return std::to_string(body.size()) + "#" + body;
}

Result<ShortcutTarget> ParseShortcut(std::string_view text) {
  // The first '#' ends the count, so a later '#' stays part of the target.
  size_t hash = text.find('#');
  if (hash == std::string_view::npos) return Status::InvalidArgument("not a shortcut (no '#')");
  std::string_view body = text.substr(hash + 1);
  body = body.substr(0, body.find_first_of("\r\n"));
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!body.empty() && is_blank(body.front())) body.remove_prefix(1);
  while (!body.empty() && is_blank(body.back())) body.remove_suffix(1);
  ShortcutTarget target;
  std::string_view rest;
  if (!body.empty() && body.front() == '"') {
    size_t close = body.find('"', 1);
    // Escaped quotes are not handled, so the program ends at the next quote.
    if (close == std::string_view::npos) return Status::InvalidArgument("unclosed quote");
    target.program = std::string(body.substr(1, close - 1));
    rest = body.substr(close + 1);
  } else {
    // An unquoted program runs up to the first blank or tab, so a path holding blanks must be
    // quoted to be read whole.
    size_t blank = body.find_first_of(" \t");
    target.program = std::string(body.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : body.substr(blank);
  }
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  target.arguments = std::string(rest);
  // Text such as "2#\"\"", or a body of only blanks, leaves the program empty and fails here.
  if (target.program.empty()) return Status::InvalidArgument("a shortcut without a program");
  return target;
}

}  // namespace platform
