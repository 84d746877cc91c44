// The boot code of the release's floppy: the disk holds no system, so a
// machine that boots from it is told so, and halts.
//
// It sits in the boot sector after the FAT BPB (offset 3Eh), where the
// sector's first jump leads, and runs on either machine that may load it:
//   PC-98: the IPL loads the sector at 1FC0:0000 (linear 1FC00h) and jumps
//          there; the message goes into text VRAM (A000h, characters; A200h,
//          attributes) on the display the CRT BIOS (INT 18h) turns on.
//   PC/AT: the BIOS loads 512 bytes at linear 7C00h; the message goes out
//          through the video BIOS (INT 10h, teletype).
// Which one it is, it tells from its own linear address. 8086 instructions
// only, so that no machine faults on it; no memory is written but the text
// screen.
    .code16
    .text
    .globl boot_code
boot_code:
    cli
    call here
here:
    pop %bx
    sub $(here - boot_code), %bx      // BX: the offset of boot_code in CS
    push %cs
    pop %ds
    // The linear address of boot_code, high part in DX: CS * 16 + BX.
    mov %cs, %ax
    mov %ax, %dx
    mov $4, %cl
    shl %cl, %ax
    mov $12, %cl
    shr %cl, %dx
    add %bx, %ax
    adc $0, %dx
    lea (message - boot_code)(%bx), %si
    test %dx, %dx
    jnz pc98
    cmp $(0x7C00 + boot_code_offset), %ax
    jne pc98

pc_at:
    sti
    mov $0x0007, %bx                  // page 0, light grey
at_next:
    lodsb
    test %al, %al
    jz halt
    mov $0x0E, %ah
    int $0x10
    jmp at_next

pc98:
    sti
    mov $0x0C, %ah                    // CRT BIOS: text display on
    int $0x18
    mov $0xA000, %ax
    mov %ax, %es
    mov $(message_row * row_bytes), %bp   // BP: the start of the row
    mov %bp, %di
    mov $0x00E1, %dx                  // attribute: white, shown
pc98_next:
    lodsb
    cmp $0x0D, %al
    je pc98_next
    cmp $0x0A, %al
    jne pc98_char
    add $row_bytes, %bp               // the next row
    mov %bp, %di
    jmp pc98_next
pc98_char:
    test %al, %al
    jz halt
    xor %ah, %ah
    mov %ax, %es:(%di)                // one-byte character, its code in the low byte
    mov %dx, %es:0x2000(%di)          // its attribute, 2000h further (A200h)
    add $2, %di
    jmp pc98_next

halt:
    cli
    hlt
    jmp halt

message:
    .ascii "This disk is not a system disk: it holds the RTL8139 boot-ROM tools.\r\n"
    .ascii "Start MS-DOS from its own disk, then insert this one."
    .byte 0

    .set boot_code_offset, 0x3E
    .set message_row, 12
    .set row_bytes, 160               // 80 characters of one word
