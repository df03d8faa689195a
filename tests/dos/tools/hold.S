// HOLD.COM: waits for a key and ends, leaving the screen as the program
// before it left it, so that the DOSBox runs can take a picture of it.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        xorb    %ah, %ah                // 00h read keystroke
        int     $0x16
        movw    $0x4C00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
