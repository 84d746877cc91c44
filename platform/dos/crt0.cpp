// Start-up of every .COM. DOS loads the file at CS:100h with CS=DS=ES=SS =
// the program segment prefix, SP near FFFEh and the whole of free memory
// given to the program. This code
//   1. moves the stack into the program's own area (com.ld: above the BSS),
//      which also clears the high word of ESP: real mode faults on any
//      effective address above FFFFh, and the compiled code addresses the
//      stack through ESP;
//   2. clears the BSS;
//   3. shrinks the program's memory block (INT 21h 4Ah, ES = PSP) to PSP,
//      image, BSS and stack, so that 48h can allocate afterwards;
//   4. runs the constructor table, if the program has one;
//   5. calls `int main()` and ends with its return value through 4Ch.
// The compiled code is `.code16gcc` (32-bit calls and returns), hence
// `calll` here.

int main();

asm(R"(
    .section .text.start,"ax",@progbits
    .code16
    .globl _start
_start:
    cld
    movl    $__stack_top, %esp

    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb

    movw    $__program_paragraphs, %bx
    movb    $0x4a, %ah
    int     $0x21

    movw    $__init_array_start, %si
1:  cmpw    $__init_array_end, %si
    jae     2f
    calll   *(%si)
    addw    $4, %si
    jmp     1b

2:  calll   main
    movb    $0x4c, %ah
    int     $0x21

    .code16gcc
    .text
)");
