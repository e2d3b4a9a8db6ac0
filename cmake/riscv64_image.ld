/* SPDX-License-Identifier: MIT */
/* A RISC-V 64 image as a static position-independent ELF executable whose addresses are
   its RVAs: the PE headers take the first page, code and read-only data follow as one
   segment, then the writable data (zero fill last). cmake/elf_to_pe.py copies these two
   segments into the PE32+ image and turns the dynamic relocations of the third, which a
   PE loader never reads, into base relocations. */
PHDRS {
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
  tables PT_LOAD FLAGS(4);
  dynamic PT_DYNAMIC FLAGS(4);
}
SECTIONS {
  . = 0x1000;
  .text : {
    *(.text .text.*)
    *(.rodata .rodata.* .srodata .srodata.*)
  } :text
  . = ALIGN(0x1000);
  .data : {
    *(.data.rel.ro .data.rel.ro.*)
    *(.data .data.* .sdata .sdata.*)
    *(.got .got.plt)
    *(.bss .bss.* .sbss .sbss.* COMMON)
  } :data
  . = ALIGN(0x1000);
  .rela.dyn : { *(.rela.*) } :tables
  .dynamic : { *(.dynamic) } :tables :dynamic
  .dynsym : { *(.dynsym) } :tables
  .dynstr : { *(.dynstr) } :tables
  .hash : { *(.hash) } :tables
  .gnu.hash : { *(.gnu.hash) } :tables
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.interp) }
}
