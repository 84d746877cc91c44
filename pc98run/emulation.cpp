/*
 * Helpers the hooks share: they turn emulator errors into exceptions, record how a run ends, word
 * the messages, and carry out a whole run of wait-port writes in one step. An end is recorded in
 * the shared Emulation state and the engine is asked to stop; the first end recorded stands, so a
 * later error cannot hide the cause.
 */
#include "pc98run/emulation.h"

#include <stdio.h>

#include "pc98run/cpu_exceptions.h"

namespace pc98run::emulation {

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw std::runtime_error(std::string("CPU emulator: ") + what + ": " + uc_strerror(err));
}

void end_run(uc_engine* uc, Emulation& e, int exit_code, std::string error) {
    if (e.end) return;
    e.end = ComRunResult{exit_code, std::move(error), 0};
    uc_emu_stop(uc);
}

// Out of line: the hooks that catch it run for every port access and block.
[[gnu::cold, gnu::noinline]] void end_on_internal_error(uc_engine* uc, Emulation& e, const std::exception& ex) {
    end_run(uc, e, broken_run_exit_code, std::string("internal error: ") + ex.what());
}

// The digits are a minimum: a longer value is printed in full, at most 16 digits, which the buffer
// has room for.
std::string hex(uint64_t value, int digits) {
    char text[24];
    snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

uint16_t read_segment(uc_engine* uc, int reg) {
    uint16_t value = 0;
    check(uc_reg_read(uc, reg, &value), "read a segment register");
    return value;
}

// "CS:IP" of a linear address, or the linear address when CS cannot reach it.
// Hooks call it outside their try blocks: it does not throw.
std::string where(uc_engine* uc, uint64_t linear) {
    uint16_t cs = 0;
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    const uint64_t base = static_cast<uint64_t>(cs) << 4;
    // With CS at 1000h, linear 10123h gives 1000:0123, while 20005h lies 10005h above the base and
    // is given as a linear address.
    if (linear >= base && linear - base <= 0xFFFF) return hex(cs, 4) + ":" + hex(linear - base, 4);
    return "linear address " + hex(linear, 5) + "h";
}

uint8_t guest_byte(Emulation& e, uint64_t linear) {
    return e.machine.memory().read8(static_cast<uint32_t>(linear % memory_bytes));
}

std::string cpu_exception_text(uc_engine* uc, uint32_t vector, uint64_t at) {
    return "CPU exception " + hex(vector, 2) + "h (" + cpu_exception_name(vector) + ") at " + where(uc, at);
}

std::string instruction_limit_text(uc_engine* uc, const Emulation& e, uint64_t address) {
    std::string text = "instruction limit reached: " + std::to_string(e.max_instructions);
    if (e.dos_work == 0) {
        text += " instructions executed (--max-instructions)";
    } else {
        text += " instructions (--max-instructions), of which " + std::to_string(e.instructions) +
                " executed and the rest charged for DOS's work on the program's calls";
    }
    return text + "; the program stopped at " + where(uc, address);
}

std::string wall_limit_text(uc_engine* uc, const Emulation& e, uint64_t address) {
    return "wall-time limit reached: " + std::to_string(e.max_seconds) + " s (--max-seconds), " +
           std::to_string(e.instructions) + " instructions executed; the program stopped at " + where(uc, address);
}

bool wait_run_at_once(uc_engine* uc, Emulation& e) {
    uint32_t edx = 0, ecx = 0, esi = 0, eflags = 0;
    check(uc_reg_read(uc, UC_X86_REG_EDX, &edx), "read EDX");
    if ((edx & 0xFFFF) != sim::Ports::wait_port) return false;
    check(uc_reg_read(uc, UC_X86_REG_ECX, &ecx), "read ECX");
    const uint32_t count = ecx & 0xFFFF;  // 16-bit addressing: CX counts, SI steps
    // Reaching the limit exactly is allowed: with a limit of 1000, 996 spent and CX at 3, the 4
    // passes fit; with 997 spent they do not. Nothing has been changed up to here, so the
    // instruction can still run iteration by iteration.
    if (e.instructions + e.dos_work + count + 1 > e.max_instructions) return false;  // let the limit strike exactly
    check(uc_reg_read(uc, UC_X86_REG_ESI, &esi), "read ESI");
    check(uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags), "read EFLAGS");
    e.instructions += count + 1;  // first: the clock reads the count
    e.ports.wait_writes(count);
    ecx &= 0xFFFF0000;
    // Each write takes one byte, so SI moves by the count and wraps within 16 bits: SI at 0001h
    // with DF set and CX at 3 ends at FFFEh. The upper halves of ECX and ESI are kept.
    const uint32_t si_after = (eflags & eflags_direction) ? esi - count : esi + count;
    esi = (esi & 0xFFFF0000) | (si_after & 0xFFFF);
    check(uc_reg_write(uc, UC_X86_REG_ECX, &ecx), "write ECX");
    check(uc_reg_write(uc, UC_X86_REG_ESI, &esi), "write ESI");
    return true;
}

}  // namespace pc98run::emulation
