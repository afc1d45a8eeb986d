/* RAM: low memory, the stack up to 0x10000, the variables, then the heap. The slot ROM will take the ROM's end. */
SECTIONS {
    .text 0x40800000 : {
        *(.places)
        *(.text .text.* .rodata .rodata.*)
        . = ALIGN(4);
        startup_hooks = .; KEEP(*(.startup_hooks)) startup_hooks_end = .;
        idle_hooks = .; KEEP(*(.idle_hooks)) idle_hooks_end = .;
    }
    .data 0x10000 : AT(ADDR(.text) + SIZEOF(.text)) { data_start = .; *(.data .data.*) data_end = .; }
    data_image = LOADADDR(.data);
    .bss (NOLOAD) : { *(.bss .bss.* COMMON) . = ALIGN(8); heap_start = .; }
    .last_long 0x408FFFFC : AT(0x408FFFFC) { LONG(0) }
    ASSERT(data_image + SIZEOF(.data) < 0x408FF000, "no room is left for the slot ROM")
    /DISCARD/ : { *(.eh_frame) *(.note.*) *(.comment) }
}
