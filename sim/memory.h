// The virtual PC-98's 1 MiB of real-mode memory, and DOS's arena of memory
// control blocks kept inside it as real DOS keeps it.
//
// An MCB is the paragraph just before its block:
//   byte 0      'M' (more blocks follow) or 'Z' (the last one)
//   word 1      owner: the PSP segment of the program that holds it, 0 = free
//   word 3      size of the block in paragraphs, the MCB not counted
//   bytes 8-15  owner's name (left blank here)
// The chain runs from the first MCB to the 'Z' block, each next MCB at
// mcb + 1 + size. Every walk checks each MCB as DOS does, and a block that
// does not end inside the arena is a destroyed chain (error 7), so that no
// walk can go round in circles whatever a program wrote over the MCBs.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

namespace sim {

// The answer of a DOS call: the carry flag and AX.
struct DosAnswer {
    bool failed = false;  // carry set: value is a DOS error code
    uint16_t value = 0;
};

class Memory {
public:
    static constexpr uint32_t size_bytes = 0x100000;

    Memory();
    uint8_t* data();  // the whole 1 MiB (pc98run maps it into the CPU emulator)
    const uint8_t* data() const;

    // Linear addresses wrap at 1 MiB, as with the A20 line off.
    uint8_t read8(uint32_t linear) const;
    void write8(uint32_t linear, uint8_t v);
    uint16_t read16(uint32_t linear) const;  // little-endian
    void write16(uint32_t linear, uint16_t v);
    static uint32_t linear(uint16_t segment, uint16_t offset);  // seg*16+off

    // Byte `index` of the block at segment:offset; the offset wraps at 64 KiB
    // as a real-mode pointer does.
    uint8_t far_read8(uint16_t segment, uint16_t offset, uint32_t index) const;
    void far_write8(uint16_t segment, uint16_t offset, uint32_t index, uint8_t v);

    // What the host wrote (through write8 and all built on it) since the
    // last take_written(), as one span of linear addresses [begin, end): a
    // CPU emulator must not run code it translated from those bytes before.
    struct Span {
        uint32_t begin = 0;
        uint32_t end = 0;
        bool empty() const { return begin >= end; }
    };
    Span take_written();

private:
    std::vector<uint8_t> bytes_;
    Span written_{size_bytes, 0};
};

class Arena {
public:
    static constexpr uint8_t mcb_more = 'M';
    static constexpr uint8_t mcb_last = 'Z';
    static constexpr uint16_t owner_free = 0;

    explicit Arena(Memory& memory);

    // One free block covering first_mcb_segment .. end_segment-1 (the MCB
    // included).
    void init(uint16_t first_mcb_segment, uint16_t end_segment);

    // 48h: first fit. Success: value = the block's segment (its MCB + 1).
    // Failure: error 8 and *largest = the largest free block (BX of real DOS).
    DosAnswer allocate(uint16_t paragraphs, uint16_t owner_psp, uint16_t* largest);
    // 48h, 49h and 4Ah fail with error 7 when the chain is destroyed.
    // 49h: error 9 when block_segment is not a block of the chain.
    DosAnswer release(uint16_t block_segment);
    // 4Ah: shrink or grow in place; growing takes from a free block that
    // follows. Failure: error 8 and *largest = the most this block can have.
    DosAnswer resize(uint16_t block_segment, uint16_t paragraphs, uint16_t* largest);
    uint16_t largest_free() const;

    // The loader's step for a .COM: the largest free block, owned by itself
    // (its first paragraph becomes the PSP). value = the block's segment.
    DosAnswer allocate_program_block();
    // The segment just past a block (what the PSP's word 2 holds).
    uint16_t block_end(uint16_t block_segment) const;
    uint16_t block_size(uint16_t block_segment) const;  // paragraphs
    uint16_t block_owner(uint16_t block_segment) const;
    uint16_t first_mcb() const { return first_mcb_; }
    // Memory control blocks read since the last take: the work of a walk
    // along the chain.
    uint64_t take_blocks_read() { return std::exchange(blocks_read_, 0); }

private:
    struct Mcb {
        uint16_t segment;  // of the MCB itself
        uint8_t kind;
        uint16_t owner;
        uint16_t size;
    };
    Mcb mcb_at(uint16_t segment) const;
    void put_mcb(const Mcb& mcb);
    // An MCB DOS accepts: 'M' or 'Z', its block inside the arena.
    bool sound(const Mcb& mcb) const;
    // The MCB of block_segment: 0, error 9 when it is not in the chain, or 7.
    uint16_t find_block(uint16_t block_segment, Mcb* found) const;
    // Cuts `mcb` to `paragraphs`; the rest becomes a free block after it.
    void split(Mcb& mcb, uint16_t paragraphs);
    // Joins the free blocks that follow a free `mcb` into it; false when
    // it meets a destroyed MCB.
    bool merge_following(Mcb& mcb);

    Memory& memory_;
    uint16_t first_mcb_ = 0;
    uint32_t end_segment_ = 0;  // just past the arena
    mutable uint64_t blocks_read_ = 0;
};

}  // namespace sim
