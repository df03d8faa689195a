// Start-up of LXCONFIG.COM.  DOS enters at CS:0100h with CS = DS = ES = SS =
// the program segment prefix; the compiled code expects the direction flag
// clear, ES equal to DS and the upper half of ESP zero (it addresses the
// stack through ESP).
//
// The compiled code needs an 80386.  Everything from _start up to
// processor_known is therefore 8086 code only (no operand- or address-size
// prefix, nothing an 8086 lacks), so that an older PC gets a refusal in
// plain words instead of running 386 instructions as garbage; a test checks
// the instructions of that stretch.

        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        cld
        // FLAGS bits 12 to 15 always read as set on an 8086 or 8088 (and an
        // 80186), and always as clear in real mode on an 80286; a 386 lets
        // them be changed.  The flags are put back as they were.
        pushf
        pushf
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      no_80386
        pushf
        popw    %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        popf
        testw   $0xF000, %ax
        jz      no_80386

        // Make sure DOS gave the segment room for the data, the stack and
        // the program's own margin: PSP:0002 is the paragraph after our block.
        movw    2, %ax
        movw    %cs, %dx
        subw    %dx, %ax
        cmpw    $__program_paragraphs, %ax
        jb      no_room
        jmp     processor_known

no_80386:
        movw    $no_80386_message, %dx
        jmp     refuse
no_room:
        movw    $no_room_message, %dx
refuse:
        movb    $0x09, %ah              // 09h display string, ended by '$'
        int     $0x21
        movw    $0x4C01, %ax            // 4Ch terminate, return code 1
        int     $0x21

        .globl  processor_known
processor_known:
        movw    $__stack_top, %sp
        movzwl  %sp, %esp

        // A .COM owns all free memory; keep only what the program needs so
        // that DOS can hand out the window stack and the scratch buffer.
        movw    $__program_paragraphs, %bx
        movb    $0x4A, %ah
        int     $0x21

        // For this run only (DOS takes both vectors back from the PSP when
        // the program ends): a critical error fails the call, so that the
        // program's own dialog follows instead of DOS's "Abort, Retry,
        // Fail" over the screen and an Abort that never gives the screen
        // back; Ctrl-C, a hot key like any other, ends nothing.
        movw    $critical_error, %dx
        movw    $0x2524, %ax            // 25h set interrupt vector 24h to DS:DX
        int     $0x21
        movw    $control_break, %dx
        movw    $0x2523, %ax            // 25h set interrupt vector 23h to DS:DX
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

        .globl  critical_error
critical_error:
        movb    $3, %al                 // 3: fail the call (DOS 3.0 and later)
        iret
        .globl  control_break
control_break:
        iret                            // carry on with the interrupted call
        // The compiled code follows; every INT there is the machine's wrapper.
        .globl  start_up_end
start_up_end:

        .section .rodata.start, "a"
no_80386_message:
        .ascii  "LXCONFIG needs an 80386 or later.\r\n$"
no_room_message:
        .ascii  "Not enough memory to run LXCONFIG.\r\n$"

        .section .note.GNU-stack, "", @progbits
