/* The zeroed data are part of the image, which is ready to run as soon as it is loaded. */
SECTIONS {
    .text : { *(.text.entry) *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) *(.bss .bss.*) *(COMMON) }
    /* libgcc finds its constants by their offsets in this section, which must hold nothing else. */
    .got : { *(.got.plt) *(.got) }
    /DISCARD/ : { *(.eh_frame) *(.note.*) }
}
