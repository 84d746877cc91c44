// Which general registers an instruction may write, from its bytes alone.
// pc98run counts and checks translated code a block at a time, from the
// registers as the block starts; a check can use them only where no earlier
// instruction of the block may have changed what it reads. A wrong "may"
// costs speed, never exactness: unknown instructions write them all.
#pragma once

#include <stdint.h>

#include "pc98run/real_mode_decode.h"

namespace pc98run {

// Bit n for the register with ModRM number n: 0 EAX, 1 ECX, 2 EDX, 3 EBX,
// 4 ESP, 5 EBP, 6 ESI, 7 EDI. A byte register (AH, CH, DH, BH as numbers
// 4-7) is its word register's bit.
using RegisterMask = uint8_t;
inline constexpr RegisterMask all_registers = 0xFF;
constexpr RegisterMask register_bit(int number) { return static_cast<RegisterMask>(1u << number); }

RegisterMask registers_written(const RealModeInstruction& insn);

}  // namespace pc98run
