/* LXCONFIG.COM: one 64 KiB segment from the program segment prefix on.  The
   image is loaded at 100h; the zeroed data and the stack follow it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain of the program takes under 900 bytes (the
   compiler's stack usage report over its call graph); the BIOS and the
   hardware interrupts run on this stack too. */
STACK_SIZE = 0x800;
SEGMENT_SIZE = 0x10000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
        *(lxconfig_state)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    /* Static code without PIC needs neither a GOT nor relocations at load
       time; the linker still makes these sections, empty. */
    .got : {
        *(.got .got.plt .igot.plt .iplt)
    }
    .rel : {
        *(.rel.*)
    }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    __stack_bottom = .;
    . += STACK_SIZE;
    __stack_top = .;
    __program_paragraphs = __stack_top / 16;

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr)
        *(.comment)
        *(.note .note.*)
    }
}

ASSERT(__stack_top < SEGMENT_SIZE, "LXCONFIG.COM: image, data and stack do not fit in 64 KiB")
ASSERT(SIZEOF(.got) == 0, "LXCONFIG.COM: code that goes through a GOT cannot run as a .COM")
ASSERT(SIZEOF(.rel) == 0, "LXCONFIG.COM: relocations left for a loader that DOS does not have")
ASSERT(__stack_top % 16 == 0, "LXCONFIG.COM: the stack top must end a paragraph")
