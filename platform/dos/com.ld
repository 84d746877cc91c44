/* Link script of a .COM: one 64 KiB segment shared by code, data and stack,
 * the program segment prefix at offset 0 and the image from 100h on.
 *
 *   100h          start-up code (crt0.cpp), then all other code
 *                 read-only data, data, constructor table   <- the file ends here
 *                 BSS (cleared by the start-up)
 *   __stack_top   top of the stack, dos_stack_bytes above the BSS
 *
 * The start-up shrinks the program's memory block to __program_paragraphs
 * so that everything above __stack_top is free for INT 21h 48h.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

dos_stack_bytes = 4096;

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }

    .rodata : {
        *(.rodata .rodata.*)
    }

    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }

    __stack_top = ALIGN(__bss_end, 16) + dos_stack_bytes;
    __program_paragraphs = (__stack_top + 15) / 16;

    /DISCARD/ : {
        *(.comment)
        *(.note*)
        *(.eh_frame*)
        *(.fini_array*)
        *(.dtors*)
    }
}

ASSERT(__stack_top <= 0xFFF0, "program, data and stack do not fit in one 64 KiB segment")
