// Writes the table of Unicode's simple case folding (every code point whose folded form differs
// from it, with that form) as C++ initialisers, from ICU's data, for text.cpp.
//   tb_case_fold_gen OUTPUT_FILE
#include <unicode/uchar.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tb_case_fold_gen OUTPUT_FILE\n");
    return 2;
  }
  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "w");
  if (out == nullptr) {
    std::perror(tmp.c_str());
    return 1;
  }
  std::fprintf(out, "// Written by tb_case_fold_gen from ICU %s (Unicode %s). Do not edit.\n",
               U_ICU_VERSION, U_UNICODE_VERSION);
  int count = 0;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f == c) continue;
    std::fprintf(out, "{0x%X, 0x%X},\n", static_cast<unsigned>(c), static_cast<unsigned>(f));
    ++count;
  }
  if (std::fclose(out) != 0 || count == 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "tb_case_fold_gen: cannot write %s\n", argv[1]);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
