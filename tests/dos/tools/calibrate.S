// CALIBRAT.COM: puts a known screen into text-mode video memory for the
// DOSBox runs to learn the glyphs and colours of the machine from:
//   cells   0 to 255: character n in attribute 07h;
//   cells 320 to 575: character DDh (left half block) in attribute n;
//   every other cell a blank in 07h; the cursor hidden.
// Then waits for a key and ends.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        cld
        movb    $0x0F, %ah              // 0Fh get video mode
        int     $0x10
        movw    $0xB800, %dx
        cmpb    $7, %al
        jne     1f
        movw    $0xB000, %dx
1:      pushw   %ax
        movw    %dx, %es
        xorw    %di, %di
        movw    $0x0700, %ax            // character 0 in 07h
2:      stosw
        incb    %al
        jnz     2b
        movw    $0x0720, %ax
        movw    $320 - 256, %cx
        rep     stosw
        movw    $0x00DD, %ax            // left half block in attribute 0
3:      stosw
        incb    %ah
        jnz     3b
        movw    $0x0720, %ax
        movw    $2000 - 576, %cx
        rep     stosw
        popw    %ax
        movb    $0x01, %ah              // 01h set cursor shape, AL = the mode
        movw    $0x2000, %cx            // hidden
        int     $0x10
        xorb    %ah, %ah                // 00h read keystroke
        int     $0x16
        movw    $0x4C00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
