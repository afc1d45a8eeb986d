/* The seams between C and the register conventions of Mac OS. */
        .text
        .globl  invoke, enter_handler, trap_dispatcher, crash

/* void invoke(Routine routine, Registers *r, void *frame, size_t size) */
invoke:
        link    %a6, #0
        movem.l %d2-%d7/%a2-%a5, -(%sp)
        move.l  innermost_call, -(%sp)
        move.l  %a6, innermost_call     | the routine may change every register, and pop its arguments

        movea.l 16(%a6), %a0
        adda.l  20(%a6), %a0
1:      cmpa.l  16(%a6), %a0
        bls.s   2f
        move.w  -(%a0), -(%sp)
        bra.s   1b
2:      pea     3f
        move.l  8(%a6), -(%sp)
        movea.l 12(%a6), %a6
        movem.l (%a6), %d0-%d7/%a0-%a6
        rts

3:      move.l  %a6, -(%sp)
        movea.l innermost_call, %a6
        movea.l 12(%a6), %a6
        movem.l %d0-%d7/%a0-%a5, (%a6)
        move.l  (%sp)+, 56(%a6)

        movea.l innermost_call, %a6     | what is left on the stack goes back to the end of the frame
        lea     -44(%a6), %a1
        movea.l 16(%a6), %a0
        adda.l  20(%a6), %a0
4:      cmpa.l  %sp, %a1
        bls.s   5f
        move.w  -(%a1), -(%a0)
        bra.s   4b
5:      lea     -44(%a6), %sp
        move.l  (%sp)+, innermost_call
        movem.l (%sp)+, %d2-%d7/%a2-%a5
        unlk    %a6
        rts

/* The stack holds a Handler, the return address and any arguments. */
enter_handler:
        pea     8(%sp)
        movem.l %d0-%d7/%a0-%a6, -(%sp) | these two make a Registers
        move.l  %sp, -(%sp)
        movea.l 68(%sp), %a0
        jsr     (%a0)
        addq.l  #4, %sp
        movea.l 60(%sp), %a0            | the return address moves up over the arguments that were popped
        move.l  68(%sp), -(%a0)
        move.l  %a0, 60(%sp)
        movem.l (%sp)+, %d0-%d7/%a0-%a6
        movea.l (%sp), %sp
        rts

/* Line A. Everything runs in supervisor mode, so a Toolbox trap can do without the stacked SR. */
trap_dispatcher:
        movem.l %d1/%a2, -(%sp)
        movea.l 10(%sp), %a2
        move.w  (%a2)+, %d1
        btst    #11, %d1
        bne.s   toolbox

        move.l  %a2, 10(%sp)
        movem.l %d2/%a0-%a1, -(%sp)
        move.w  %d1, -(%sp)
        moveq   #0, %d2
        move.b  %d1, %d2
        lea     os_traps, %a2
        movea.l (%a2, %d2.w * 4), %a2
        jsr     (%a2)
        btst    #0, (%sp)               | bit 8 of the trap word: A0 is a result
        addq.l  #2, %sp
        beq.s   1f
        move.l  %a0, 4(%sp)
1:      movem.l (%sp)+, %d2/%a0-%a1
        movem.l (%sp)+, %d1/%a2
        rte

toolbox:
        move.l  %a2, 12(%sp)            | the exception frame becomes the routine's address and the return address
        lea     toolbox_traps, %a2
        bclr    #10, %d1                | auto-pop: the caller has pushed a return address of its own
        bne.s   1f
        andi.w  #0x3FF, %d1
        move.l  (%a2, %d1.w * 4), 8(%sp)
        movem.l (%sp)+, %d1/%a2
        rts
1:      andi.w  #0x3FF, %d1
        move.l  (%a2, %d1.w * 4), 12(%sp)
        movem.l (%sp)+, %d1/%a2
        addq.l  #4, %sp
        rts

/* Any other exception ends the run with the host's register dump: D7 is the vector's offset, A6 the PC. */
crash:
        moveq   #0, %d7
        move.w  6(%sp), %d7
        movea.l 2(%sp), %a6
        .word   0x7101

        .bss
        .even
innermost_call:
        .space  4
