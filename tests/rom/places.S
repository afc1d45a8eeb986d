/*
 * Everything that lies at a fixed offset because the patches look for it there. Where a Mac's ROM would touch its
 * hardware, this one holds ILLEGAL, so it gets nowhere unless the patches cover exactly those words.
 */
        .section .places, "ax"

        .macro  at offset
        .org    \offset, 0xFF
        .endm
        .macro  hardware words
        .fill   \words, 2, 0x4AFC
        .endm

rom:    .long   0                       | checksum
        .long   reset
        .word   0x067C
        at      0x12
        .word   0x0001                  | sub-version
        at      0x1A
        .long   resource_map - rom
        at      0x22
        .long   trap_table - rom

/* The way from reset to start() */

        at      0x2A
reset:  lea     8, %a0
1:      move.l  #crash, (%a0)+
        cmpa.w  #0x100, %a0
        bne.s   1b
        bra.s   1f

        at      0x8C
1:      hardware 4                      | the host's reset, and a jump to 0xBA

        at      0xBA
        movem.l %d0-%d2/%a0-%a1/%a6, -(%sp)     | a ResetState
        move.l  %sp, -(%sp)
        movea.l %a6, %a4
        hardware 17
        bra.s   1f

        at      0x10E
1:      hardware 2                      | gives the top of RAM in A6
        move.l  %a6, 0x108              | MemTop
        bra.s   1f

        at      0x190
1:      hardware 2
        bra.w   1f

        at      0x226
1:      lea     0x50F00000, %a0
        hardware 2
        lea     0x50F00000, %a0
        hardware 2
        bra.w   1f

        at      0x2EE
1:      lea     0x50F00000, %a0
        hardware 2
        jsr     start

/* Routines that the firmware calls once they are patched */

        .globl  rom_size_memory, rom_cpu_type, rom_time_loops, rom_init_chips, rom_install_drivers, rom_load_resource

        at      0x490
rom_size_memory:
        hardware 12

        at      0x7C0
rom_cpu_type:
        hardware 2

        at      0x800
rom_time_loops:
        hardware 13

rom_init_chips:
        bsr.w   1f
        bsr.w   2f
        bsr.w   3f
        bsr.w   4f
        jsr     init_second_via
        jmp     init_mmu
        at      0x9A0
1:      hardware 1
        at      0x9C0
2:      hardware 1
        at      0xA10
3:      btst    #1, 0x0DD1
        beq.s   . + 6
        hardware 3
4:      jmp     init_first_via

        at      0x1142
rom_install_drivers:
        hardware 5
        nop
        nop
        hardware 1
        rts

/* The table of machine descriptions, with one in it */

        at      0x3400
        .long   0, machine - ., 0
        at      0x3500
machine:
        .long   decoder - machine, 0, 0, slots - machine
        .word   0xDC00, 0x0505, 0x3FFF, 0x0100
        .ascii  "basefeat"              | the two longs that reset hands over in D0 and D1
decoder:
        .ascii  "deco"
slots:  .fill   16, 1, 0

/* The level-1 interrupt */

        .globl  level_1_interrupt
        at      0x9BC0
level_1_interrupt:
        movem.l %d0-%d1/%a0-%a1, -(%sp)
        hardware 5                      | which line of the VIA it was
        bra.w   interrupt_glue

        at      0x9F4C
init_first_via:
        hardware 1

        at      0xA100
init_second_via:
        movea.l 0x0CEC, %a0
        move.b  #0x90, 0x13(%a0)
        hardware 1

        at      0xA294
        bra.w   1f                      | no tick
        at      0xA29A
interrupt_glue:
        hardware 3
        addq.l  #1, 0x016A              | Ticks
1:      jsr     finish_interrupt
        movem.l (%sp)+, %d0-%d1/%a0-%a1
        rte

        at      0x1B8F4
rom_load_resource:
        hardware 3

/* Resources */

        .macro  resource next, data, type, id, name
        .long   0, 0, \next, \data - rom
        .ascii  "\type"
        .word   \id
        .byte   0, 2f - 1f
1:      .ascii  "\name"
2:      .even
        .endm
        .macro  room label, size
        .long   \size, 0
\label: hardware \size / 2
        .endm

        at      0x20000
resource_map:
        .long   sony_entry - rom
sony_entry:
        resource (serd_entry - rom), rom_sony_driver, DRVR, 4, .Sony
serd_entry:
        resource (pack_entry - rom), rom_serd, SERD, 0
pack_entry:
        resource (second_pack_entry - rom), pack, PACK, 4, With-FPU
second_pack_entry:
        resource 0, pack, PACK, 4, Without-FPU

        .globl  rom_sony_driver, rom_serd
        room    rom_sony_driver, 0xC10
        room    rom_serd, 0x480
        room    pack, 2

/* The traps that the patches replace. The firmware installs the others. */

        room    clock_chip, 4
        room    ins_time, 4
        room    rmv_time, 12
        room    prime_time, 20
        room    power_off, 2
        room    adb_op, 54
        room    scsi_dispatch, 6

put_scrap:                              | keeps nothing
        movea.l (%sp)+, %a0
        lea     12(%sp), %sp
        clr.l   (%sp)
        jmp     (%a0)

        .macro  no_code_before index
        .fill   \index - next_trap, 1, 0x80
        .set    next_trap, \index + 1
        .endm
        .macro  trap_at index, code
        no_code_before \index
        .byte   0xFF
        .long   \code - rom
        .endm

        .set    next_trap, 0
        .set    OS, 0x400
trap_table:
        trap_at 0x015, scsi_dispatch
        trap_at 0x1FE, put_scrap
        trap_at (OS + 0x53), clock_chip
        trap_at (OS + 0x58), ins_time
        trap_at (OS + 0x59), rmv_time
        trap_at (OS + 0x5A), prime_time
        trap_at (OS + 0x5B), power_off
        trap_at (OS + 0x7C), adb_op
        no_code_before 0x800

        at      0x80000
init_mmu:
        cmpi.w  #4, %d7
        .word   0x6200, 0xFD00          | bhi.w into the void
        nop
        hardware 2
        cmpi.b  #1, -26(%a6)
        bne.s   1f
        movem.l -24(%a5), %d0-%d2/%d7/%a0-%a1
        rts
        hardware 2
1:      hardware 1

/* The rest of the firmware lies behind every window that the patches search. */
        at      0xC0000
