// Start-up of LXCONFIG.COM.  DOS enters at CS:0100h with CS = DS = ES = SS =
// the program segment prefix; the compiled code expects the direction flag
// clear, ES equal to DS and the upper half of ESP zero (it addresses the
// stack through ESP).

        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        cld
        // Make sure DOS gave the segment room for the data, the stack and
        // the program's own margin: PSP:0002 is the paragraph after our block.
        movw    2, %ax
        movw    %cs, %dx
        subw    %dx, %ax
        cmpw    $__program_paragraphs, %ax
        jb      no_room
        movw    $__stack_top, %sp
        movzwl  %sp, %esp

        // A .COM owns all free memory; keep only what the program needs so
        // that DOS can hand out the window stack and the scratch buffer.
        movw    $__program_paragraphs, %bx
        movb    $0x4A, %ah
        int     $0x21

        // DOS loads only the image: zero what follows it.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep     stosb

        movw    $__init_array_start, %si
run_initialisers:
        cmpw    $__init_array_end, %si
        jae     initialised
        calll   *(%si)
        addw    $4, %si
        jmp     run_initialisers
initialised:
        calll   dos_main
        movw    $0x4C01, %ax
        int     $0x21

no_room:
        movw    $0x4C01, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
