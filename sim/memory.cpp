#include "sim/memory.h"

#include "sim/dos_codes.h"

namespace sim {

namespace {
constexpr uint32_t address_mask = Memory::size_bytes - 1;
constexpr uint32_t mcb_kind_at = 0;
constexpr uint32_t mcb_owner_at = 1;
constexpr uint32_t mcb_size_at = 3;
constexpr uint32_t mcb_name_at = 8;
constexpr uint32_t mcb_name_bytes = 8;
}  // namespace

Memory::Memory() : bytes_(size_bytes, 0) {}

uint8_t* Memory::data() { return bytes_.data(); }
const uint8_t* Memory::data() const { return bytes_.data(); }

uint8_t Memory::read8(uint32_t linear) const { return bytes_[linear & address_mask]; }
void Memory::write8(uint32_t linear, uint8_t v) {
    const uint32_t at = linear & address_mask;
    bytes_[at] = v;
    if (at < written_.begin) written_.begin = at;
    if (at >= written_.end) written_.end = at + 1;
}

Memory::Span Memory::take_written() {
    const Span written = written_;
    written_ = Span{size_bytes, 0};
    return written;
}

uint16_t Memory::read16(uint32_t linear) const {
    return static_cast<uint16_t>(read8(linear) | (read8(linear + 1) << 8));
}

void Memory::write16(uint32_t linear, uint16_t v) {
    write8(linear, static_cast<uint8_t>(v));
    write8(linear + 1, static_cast<uint8_t>(v >> 8));
}

uint32_t Memory::linear(uint16_t segment, uint16_t offset) { return (static_cast<uint32_t>(segment) << 4) + offset; }

uint8_t Memory::far_read8(uint16_t segment, uint16_t offset, uint32_t index) const {
    return read8(linear(segment, static_cast<uint16_t>(offset + index)));
}

void Memory::far_write8(uint16_t segment, uint16_t offset, uint32_t index, uint8_t v) {
    write8(linear(segment, static_cast<uint16_t>(offset + index)), v);
}

// ---- the arena ----

Arena::Arena(Memory& memory) : memory_(memory) {}

Arena::Mcb Arena::mcb_at(uint16_t segment) const {
    ++blocks_read_;
    uint32_t at = Memory::linear(segment, 0);
    return Mcb{segment, memory_.read8(at + mcb_kind_at), memory_.read16(at + mcb_owner_at),
               memory_.read16(at + mcb_size_at)};
}

void Arena::put_mcb(const Mcb& mcb) {
    uint32_t at = Memory::linear(mcb.segment, 0);
    memory_.write8(at + mcb_kind_at, mcb.kind);
    memory_.write16(at + mcb_owner_at, mcb.owner);
    memory_.write16(at + mcb_size_at, mcb.size);
}

void Arena::init(uint16_t first_mcb_segment, uint16_t end_segment) {
    first_mcb_ = first_mcb_segment;
    end_segment_ = end_segment;
    Mcb all{first_mcb_segment, mcb_last, owner_free, static_cast<uint16_t>(end_segment - first_mcb_segment - 1)};
    put_mcb(all);
    uint32_t at = Memory::linear(first_mcb_segment, 0);
    for (uint32_t i = 0; i < mcb_name_bytes; ++i) memory_.write8(at + mcb_name_at + i, 0);
}

bool Arena::sound(const Mcb& mcb) const {
    uint32_t block_end = mcb.segment + 1u + mcb.size;
    if (mcb.kind == mcb_more) return block_end < end_segment_;  // room for the next MCB
    if (mcb.kind == mcb_last) return block_end <= end_segment_;
    return false;
}

// Each walk below steps from a sound MCB to one past its block, so the
// segments only go up and stay below end_segment_: a walk ends.

uint16_t Arena::find_block(uint16_t block_segment, Mcb* found) const {
    for (uint32_t segment = first_mcb_; segment < end_segment_;) {
        Mcb mcb = mcb_at(static_cast<uint16_t>(segment));
        if (!sound(mcb)) return dos_error_arena_trashed;
        if (segment + 1 == block_segment) {
            *found = mcb;
            return 0;
        }
        if (mcb.kind == mcb_last) return dos_error_invalid_block;
        segment += 1u + mcb.size;
    }
    return dos_error_arena_trashed;
}

void Arena::split(Mcb& mcb, uint16_t paragraphs) {
    if (mcb.size <= paragraphs) return;  // no room for another MCB: the block keeps it all
    Mcb rest{static_cast<uint16_t>(mcb.segment + 1 + paragraphs), mcb.kind, owner_free,
             static_cast<uint16_t>(mcb.size - paragraphs - 1)};
    mcb.kind = mcb_more;
    mcb.size = paragraphs;
    put_mcb(mcb);
    put_mcb(rest);
    // A destroyed MCB after the rest is left for the next walk to report.
    merge_following(rest);
}

bool Arena::merge_following(Mcb& mcb) {
    bool chain_sound = true;
    while (mcb.kind == mcb_more) {
        Mcb next = mcb_at(static_cast<uint16_t>(mcb.segment + 1 + mcb.size));
        if (!sound(next)) {
            chain_sound = false;
            break;
        }
        if (next.owner != owner_free) break;
        mcb.kind = next.kind;
        mcb.size = static_cast<uint16_t>(mcb.size + 1 + next.size);
    }
    put_mcb(mcb);
    return chain_sound;
}

DosAnswer Arena::allocate(uint16_t paragraphs, uint16_t owner_psp, uint16_t* largest) {
    uint16_t best = 0;
    for (uint32_t segment = first_mcb_; segment < end_segment_;) {
        Mcb mcb = mcb_at(static_cast<uint16_t>(segment));
        if (!sound(mcb)) return DosAnswer{true, dos_error_arena_trashed};
        if (mcb.owner == owner_free) {
            // DOS joins neighbouring free blocks as it walks.
            if (!merge_following(mcb)) return DosAnswer{true, dos_error_arena_trashed};
            if (mcb.size >= paragraphs) {
                split(mcb, paragraphs);
                mcb.owner = owner_psp;
                put_mcb(mcb);
                return DosAnswer{false, static_cast<uint16_t>(mcb.segment + 1)};
            }
            if (mcb.size > best) best = mcb.size;
        }
        if (mcb.kind == mcb_last) {
            if (largest) *largest = best;
            return DosAnswer{true, dos_error_not_enough_memory};
        }
        segment += 1u + mcb.size;
    }
    return DosAnswer{true, dos_error_arena_trashed};
}

DosAnswer Arena::release(uint16_t block_segment) {
    Mcb mcb;
    if (uint16_t error = find_block(block_segment, &mcb)) return DosAnswer{true, error};
    mcb.owner = owner_free;
    merge_following(mcb);  // a destroyed MCB after it is for 48h to report
    return DosAnswer{false, block_segment};
}

DosAnswer Arena::resize(uint16_t block_segment, uint16_t paragraphs, uint16_t* largest) {
    Mcb mcb;
    if (uint16_t error = find_block(block_segment, &mcb)) return DosAnswer{true, error};
    if (paragraphs > mcb.size) {
        // Grow into the free blocks that follow, if they hold enough.
        uint32_t room = mcb.size;
        if (mcb.kind == mcb_more) {
            Mcb next = mcb_at(static_cast<uint16_t>(mcb.segment + 1 + mcb.size));
            if (!sound(next)) return DosAnswer{true, dos_error_arena_trashed};
            if (next.owner == owner_free) {
                if (!merge_following(next)) return DosAnswer{true, dos_error_arena_trashed};
                room += 1u + next.size;
                if (room >= paragraphs) {
                    mcb.kind = next.kind;
                    mcb.size = static_cast<uint16_t>(room);
                    put_mcb(mcb);
                }
            }
        }
        if (room < paragraphs) {
            if (largest) *largest = static_cast<uint16_t>(room);
            return DosAnswer{true, dos_error_not_enough_memory};
        }
    }
    split(mcb, paragraphs);
    return DosAnswer{false, block_segment};
}

uint16_t Arena::largest_free() const {
    uint16_t best = 0;
    uint32_t run = 0;  // free paragraphs in a run of adjacent free blocks, joined as DOS would
    bool in_run = false;
    for (uint32_t segment = first_mcb_; segment < end_segment_;) {
        Mcb mcb = mcb_at(static_cast<uint16_t>(segment));
        if (!sound(mcb)) break;
        if (mcb.owner == owner_free) {
            run = in_run ? run + 1u + mcb.size : mcb.size;
            in_run = true;
            if (run > best) best = static_cast<uint16_t>(run);
        } else {
            in_run = false;
        }
        if (mcb.kind == mcb_last) break;
        segment += 1u + mcb.size;
    }
    return best;
}

DosAnswer Arena::allocate_program_block() {
    uint16_t largest = largest_free();
    DosAnswer answer = allocate(largest, owner_free, nullptr);
    if (answer.failed) return answer;
    Mcb mcb = mcb_at(static_cast<uint16_t>(answer.value - 1));
    mcb.owner = answer.value;  // a program's block is owned by its own PSP
    put_mcb(mcb);
    return answer;
}

uint16_t Arena::block_end(uint16_t block_segment) const {
    return static_cast<uint16_t>(block_segment + block_size(block_segment));
}

uint16_t Arena::block_size(uint16_t block_segment) const {
    return mcb_at(static_cast<uint16_t>(block_segment - 1)).size;
}

uint16_t Arena::block_owner(uint16_t block_segment) const {
    return mcb_at(static_cast<uint16_t>(block_segment - 1)).owner;
}

}  // namespace sim
