// A library for the loading tests, built twice: with TB_TEST_FULL it exports "TbTestAdd" by
// name and as ordinal 7 and an export that has only ordinal 9; without it only "TbTestOther".
#include "platform/core/library.h"

#ifdef TB_TEST_FULL
TB_EXPORT int TbTestAdd(int a, int b) { return a + b; }
TB_EXPORT_ORDINAL(7, TbTestAdd)
TB_EXPORT int tb_ordinal_9(int a) { return a * 9; }
#else
TB_EXPORT int TbTestOther(int a) { return -a; }
#endif

// Not exported: hidden like everything else of a library.
extern "C" int TbTestHidden(int a) { return a; }
