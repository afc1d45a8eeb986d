/* One section, with the zeroed data inside it: the image is ready to run as soon as it is loaded. */
SECTIONS {
    .text : {
        *(.text.entry) *(.text .text.*)
        *(.rodata .rodata.*) *(.data .data.*) *(.got .got.*) *(.bss .bss.*) *(COMMON)
    }
    /DISCARD/ : { *(.eh_frame) *(.note.*) }
}
