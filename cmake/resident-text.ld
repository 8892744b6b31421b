/* Added to the link of a resident program (tb_resident_program): the start-up code's sections
   and the stubs through which calls into shared libraries and to the processor-chosen string
   functions go (.plt, .iplt) come before the program's code, next to the functions it runs
   (cmake/order/), instead of after all of it, where each call kept the last pages of code that
   never runs resident. */
SECTIONS {
  .init : { KEEP (*(SORT_NONE(.init))) }
  .fini : { KEEP (*(SORT_NONE(.fini))) }
  .plt : { *(.plt) *(.iplt) }
} INSERT BEFORE .text;
