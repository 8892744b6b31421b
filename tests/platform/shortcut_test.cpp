// Shortcut files as the phone writes them and as people edit them.
#include "platform/core/shortcut.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// ShortcutText puts the length of the quoted program before "#": "\Program Files\A\a.exe" is 22
// characters, plus its two quotes gives 24.
TEST(ShortcutTest, ReadsWhatItWritesAndWhatEditorsLeave) {
  EXPECT_EQ(ShortcutText({"\\Program Files\\A\\a.exe", ""}), "24#\"\\Program Files\\A\\a.exe\"");
  struct Case {
    const char* text;
    const char* program;
    const char* arguments;
  };
  // Reading does not check the number before "#": 22, 99, 5 or none all parse. Spaces after "#"
  // and a trailing CR/LF are dropped, an unquoted program ends at its first space, and spaces
  // inside the arguments stay.
  const Case cases[] = {
      {"22#\"\\Program Files\\A\\a.exe\"", "\\Program Files\\A\\a.exe", ""},
      {"99#\"\\Program Files\\A\\a.exe\" -x  y\r\n", "\\Program Files\\A\\a.exe", "-x  y"},
      {"5#\\Windows\\b.exe /s", "\\Windows\\b.exe", "/s"},
      {"#  \\Windows\\c.exe\n", "\\Windows\\c.exe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = ParseShortcut(c.text);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->program, c.program);
    EXPECT_EQ(t->arguments, c.arguments);
  }
  // These are refused: an empty text, no "#", nothing after "#", an unclosed quote and an empty
  // quoted program.
  for (const char* bad : {"", "\\Windows\\a.exe", "3#", "9#\"\\Windows\\a.exe", "4#\"\" x"}) {
    EXPECT_FALSE(ParseShortcut(bad).ok()) << bad;
  }
  // What is written reads back the same, arguments included.
  ShortcutTarget with_args{"\\Windows\\d.exe", "--a b"};
  auto back = ParseShortcut(ShortcutText(with_args));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->program, with_args.program);
  EXPECT_EQ(back->arguments, with_args.arguments);
}

}  // namespace
}  // namespace platform
