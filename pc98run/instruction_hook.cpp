// Counting and checking instruction by instruction, through the code hook:
// the whole run under an interrupt load, or after it went on so from a
// block that cannot say where the run stops; and within the blocks planned
// by_instruction, in the ranges the code hooks cover.
#include "pc98run/emulation.h"

#include "pc98run/segment_limits.h"

namespace pc98run::emulation {

namespace {

std::string access_text(const LimitViolation& v) {
    const std::string size = v.bytes == 1   ? "a byte"
                             : v.bytes == 2 ? "a word"
                             : v.bytes == 4 ? "a dword"
                                            : std::to_string(v.bytes) + " bytes";
    return size + " at " + v.segment + ":" + hex(v.offset, v.offset > 0xFFFF ? 8 : 4);
}

// The instruction faults on its segment's limit: the run ends there, the
// instruction started but nothing of it done.
[[gnu::cold, gnu::noinline]] void end_at_limit_fault(uc_engine* uc, Emulation& e, uint64_t address,
                                                     const LimitViolation& v) {
    ++e.instructions;
    std::string text;
    switch (v.fault) {
    case LimitFault::general_protection:
        text = cpu_exception_text(uc, general_protection_vector, address) + ": " + access_text(v) +
               " runs past the segment's end";
        break;
    case LimitFault::stack_fault:
        text = cpu_exception_text(uc, stack_fault_vector, address) + ": " + access_text(v) +
               " runs past the segment's end";
        break;
    case LimitFault::shutdown:
        text = "the CPU shuts down at " + where(uc, address) + ": a push with SP=1 puts " + access_text(v) +
               ", past the stack segment's end, and the fault's own frame cannot be pushed either";
        break;
    }
    end_run(uc, e, broken_run_exit_code, text);
}

// Before an instruction that may reach past its segment's end: true when it
// does with the registers as they are, and the run has ended. Out of line:
// the code hook that calls it runs for every instruction and keeps a small
// frame.
[[gnu::noinline]] bool segment_limit_stops(uc_engine* uc, Emulation& e, uint64_t address, const LimitCheck& check) {
    const std::optional<LimitViolation> v = segment_limit_violation(check, [uc, &e](int number) {
        static constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                      UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
        constexpr int esp_number = segment_limit_parts::reg_esp;
        if (number == esp_number && e.esp_known) return e.esp;
        uint32_t value = 0;
        uc_reg_read(uc, ids[number], &value);
        if (number == esp_number) {
            e.esp = value;
            e.esp_known = true;
        }
        return value;
    });
    if (v) {
        end_at_limit_fault(uc, e, address, *v);
        return true;
    }
    if (check.writes_esp) {
        // SP moves within its 16 bits; the high word stays.
        if (check.esp_delta_known && e.esp_known)
            e.esp = (e.esp & 0xFFFF0000) | ((e.esp + static_cast<uint32_t>(check.esp_delta)) & 0xFFFF);
        else
            e.esp_known = false;
    }
    return false;
}

// REP OUTSB to the wait port is how the programs wait. The CPU emulator
// leaves its translated code on every iteration of a REP, which makes a
// wait-port write cost as much as dozens of instructions; so a whole run
// of them is done here at once: the same writes, the same clock, the same
// trace and the same instruction count (one per iteration and one for the
// pass that finds CX zero), then the CPU goes on after the instruction.
bool wait_run_done_at_once(uc_engine* uc, Emulation& e, uint64_t address) {
    if (!rep_outsb_at(e, address) || !wait_run_at_once(uc, e)) return false;
    uint32_t eip = 0;
    check(uc_reg_read(uc, UC_X86_REG_EIP, &eip), "read EIP");
    eip = (eip & 0xFFFF0000) | ((eip + rep_outsb_bytes) & 0xFFFF);
    check(uc_reg_write(uc, UC_X86_REG_EIP, &eip), "write EIP");
    return true;
}

// Cold and out of line, as is every end of the run the code hook may
// find: the hook runs for every instruction, and keeps a small frame.
// True when the emulation stops before the instruction at `address`: at
// a limit, or to drop the translations (the emulation goes on there).
[[gnu::cold, gnu::noinline]] bool stops_here(uc_engine* uc, Emulation& e, uint64_t address) {
    if (e.instructions + e.dos_work >= e.max_instructions) {
        end_run(uc, e, broken_run_exit_code, instruction_limit_text(uc, e, address));
        return true;
    }
    if (past_deadline(e)) {
        end_run(uc, e, broken_run_exit_code, wall_limit_text(uc, e, address));
        return true;
    }
    if (e.translated_bytes >= translated_bytes_between_flushes && !e.guarded_run) {
        e.flush_at = address;
        uc_emu_stop(uc);
        return true;
    }
    set_look_at(e);
    return false;
}

// Before an instruction the guard has something for: true when the run has
// ended there.
[[gnu::noinline]] bool stops_before(uc_engine* uc, Emulation& e, uint64_t address, const CodeGuard::Before& before) {
    if (before.rep_string) uc_reg_read(uc, UC_X86_REG_ECX, &e.rep_ecx);
    e.pc_rep_string = before.rep_string;
    return before.checked && segment_limit_stops(uc, e, address, before.check);
}

// The code hook meets the instruction in progress once more. True when the
// emulator abandoned it and runs it anew (CodeGuard::runs_in_place): it
// started once, it is counted and checked once. A REP string instruction
// that comes again with ECX as it was has not done its iteration; one that
// stored over its own bytes goes on, at its address, into what it wrote:
// a new instruction.
[[gnu::noinline]] bool run_anew(uc_engine* uc, Emulation& e, uint64_t address) {
    if (!e.guard.runs_in_place(address)) return !e.pc_rep_string;
    const CodeGuard::Before* before = e.guard.before(address);
    if (!before || !before->rep_string) return false;
    uint32_t ecx = 0;
    uc_reg_read(uc, UC_X86_REG_ECX, &ecx);
    const bool again = ecx == e.rep_ecx;
    e.rep_ecx = ecx;
    return again;
}

}  // namespace

void on_code(uc_engine* uc, uint64_t address, uint32_t, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    if (!e.by_instruction) return;  // a block counted whole, in a range the hook covers
    if (address == e.pc && run_anew(uc, e, address)) return;
    if (e.instructions >= e.look_at && stops_here(uc, e, address)) return;
    if (e.interrupts) e.machine.clock().take_due_interrupts();
    e.pc = address;
    e.pc_rep_string = false;
    if (const CodeGuard::Before* before = e.guard.before(address); before && stops_before(uc, e, address, *before))
        return;
    if (wait_run_done_at_once(uc, e, address)) return;
    ++e.instructions;
}

}  // namespace pc98run::emulation
