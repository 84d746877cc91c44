// RegisterPort: what a bus cycle takes (toolkit/bus.h), a port of the
// card's register page from whose page the cycle derives its two ports;
// made from the I/O base by flash_register() or card_page().
//
// The host build makes it a type of its own, so that the compiler refuses
// an I/O base where a RegisterPort belongs and the other way round; the
// DOS build compiles the same sources, already checked, with the plain
// number, because GCC folds the register's port less well through an enum
// and would make other code of the same cycles.
#pragma once

#include <stdint.h>

#if defined(PC98_DOS)
using RegisterPort = uint16_t;
#else
enum class RegisterPort : uint16_t {};
#endif
