#include "pc98run/run_com.h"

#include <unicorn/unicorn.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "pc98run/code_guard.h"
#include "pc98run/cpu_exceptions.h"
#include "pc98run/emulation.h"
#include "pc98run/real_mode_decode.h"
#include "sim/cpu_profile.h"
#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/memory.h"
#include "sim/ports.h"
#include "sim/trace.h"

namespace pc98run {

namespace emulation {

namespace {

struct UcClose {
    void operator()(uc_engine* uc) const { uc_close(uc); }
};
using Engine = std::unique_ptr<uc_engine, UcClose>;

constexpr int general_register_ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                                        UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP};
constexpr int segment_register_ids[] = {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS};
constexpr int general_register_count = sizeof general_register_ids / sizeof general_register_ids[0];
constexpr int segment_register_count = sizeof segment_register_ids / sizeof segment_register_ids[0];

sim::Registers read_registers(uc_engine* uc, uint32_t* eflags) {
    sim::Registers r;
    uint32_t* general[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp};
    uint16_t* segments[] = {&r.cs, &r.ds, &r.es, &r.ss};
    check(uc_reg_read_batch(uc, const_cast<int*>(general_register_ids), reinterpret_cast<void**>(general),
                            general_register_count),
          "read registers");
    check(uc_reg_read_batch(uc, const_cast<int*>(segment_register_ids), reinterpret_cast<void**>(segments),
                            segment_register_count),
          "read segment registers");
    check(uc_reg_read(uc, UC_X86_REG_EFLAGS, eflags), "read EFLAGS");
    r.carry = (*eflags & eflags_carry) != 0;
    return r;
}

// What a service hands back: the general registers but ESP, DS and ES, and
// the carry flag.
void write_registers(uc_engine* uc, const sim::Registers& r, uint32_t eflags) {
    constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                           UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP};
    const uint32_t* values[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp};
    check(uc_reg_write_batch(uc, const_cast<int*>(ids),
                             const_cast<void* const*>(reinterpret_cast<const void* const*>(values)),
                             sizeof ids / sizeof ids[0]),
          "write registers");
    if (r.ds != read_segment(uc, UC_X86_REG_DS)) check(uc_reg_write(uc, UC_X86_REG_DS, &r.ds), "write DS");
    if (r.es != read_segment(uc, UC_X86_REG_ES)) check(uc_reg_write(uc, UC_X86_REG_ES, &r.es), "write ES");
    const uint32_t flags = r.carry ? (eflags | eflags_carry) : (eflags & ~eflags_carry);
    check(uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags), "write EFLAGS");
}

// An INT n (or INT3) just executed, as opposed to a CPU exception: the
// instruction in progress is that INT, and IP is past it. A fault leaves IP
// at the instruction that faulted; a trap (single step) leaves it past an
// instruction that is no INT, whatever the bytes before IP happen to be.
bool software_interrupt(Emulation& e, uint64_t linear_ip, uint32_t vector) {
    const RealModeInstruction insn = decode_real_mode(e.memory, memory_bytes, e.pc);
    const uint64_t after = e.pc + static_cast<uint64_t>(insn.length);
    if ((linear_ip - after) % a20_wrap_bytes != 0) return false;  // IP wraps within the segment
    if (insn.opcode == int3_opcode) return vector == 3;
    const uint64_t vector_at = e.pc + static_cast<uint64_t>(insn.prefix_bytes) + 1;
    return insn.opcode == int_n_opcode && guest_byte(e, vector_at) == vector;
}

// CS:EIP as a linear address, EIP whole: a 32-bit jump can leave it above
// FFFFh.
uint64_t linear_pc(uc_engine* uc) {
    uint32_t eip = 0;
    check(uc_reg_read(uc, UC_X86_REG_EIP, &eip), "read EIP");
    return (static_cast<uint64_t>(read_segment(uc, UC_X86_REG_CS)) << 4) + eip;
}

std::string invalid_opcode_text(uc_engine* uc, Emulation& e, uint64_t at) {
    std::string bytes;
    for (int i = 0; i < invalid_opcode_bytes_shown; ++i) {
        bytes += ' ';
        bytes += hex(guest_byte(e, at + i), 2);
    }
    return "invalid opcode at " + where(uc, at) + " (bytes" + bytes + ")";
}

std::string not_on_this_cpu_text(uc_engine* uc, Emulation& e, const GuardedFault& fault) {
    const std::string cpu = sim::cpu_model_name(e.cpu);
    const std::string brought = fault.origin.first == sim::CpuModel::later
                                    ? " is on none of the 386, the 486 and the Pentium"
                                    : std::string(" came with the ") + sim::cpu_model_name(fault.origin.first);
    return invalid_opcode_text(uc, e, fault.address) + ": " + fault.origin.name + brought + ", and the CPU is a " +
           cpu + " (--cpu)";
}

// A service wrote guest memory (a DOS read into a buffer, say): code the CPU
// emulator translated from those bytes must be translated anew, through the
// A20 wrap as well.
void forget_code_the_host_overwrote(uc_engine* uc, sim::Memory& memory) {
    const sim::Memory::Span written = memory.take_written();
    if (written.empty()) return;
    check(uc_ctl_remove_cache(uc, uint64_t{written.begin}, uint64_t{written.end}), "drop translated code");
    if (written.begin < a20_wrap_bytes) {
        const uint64_t end = written.end < a20_wrap_bytes ? written.end : a20_wrap_bytes;
        check(uc_ctl_remove_cache(uc, memory_bytes + written.begin, memory_bytes + end),
              "drop translated code in the A20 wrap");
    }
}

void on_interrupt(uc_engine* uc, uint32_t vector, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    try {
        uint32_t eflags = 0;
        sim::Registers regs = read_registers(uc, &eflags);
        locate_in_block(e, linear_pc(uc), vector);
        if (!software_interrupt(e, linear_pc(uc), vector)) {
            end_run(uc, e, broken_run_exit_code, cpu_exception_text(uc, vector, e.pc));
            return;
        }
        if (vector == sim::dos_vector_terminate) {
            e.machine.dos().close_all_files();
            end_run(uc, e, 0, "");
            return;
        }
        const sim::ServiceOutcome outcome = e.machine.interrupt(static_cast<uint8_t>(vector), regs);
        e.dos_work += e.machine.dos().take_work();
        set_look_at(e);
        if (outcome.kind == sim::ServiceOutcome::Kind::handled && past_deadline(e)) {
            end_run(uc, e, broken_run_exit_code, wall_limit_text(uc, e, linear_pc(uc)));
            return;
        }
        forget_code_the_host_overwrote(uc, e.machine.memory());
        switch (outcome.kind) {
        case sim::ServiceOutcome::Kind::handled: write_registers(uc, regs, eflags); break;
        case sim::ServiceOutcome::Kind::exited: end_run(uc, e, outcome.exit_code, ""); break;
        case sim::ServiceOutcome::Kind::no_key: end_run(uc, e, broken_run_exit_code, no_key_error); break;
        case sim::ServiceOutcome::Kind::unserved:
            end_run(uc, e, broken_run_exit_code, outcome.message + " (at " + where(uc, e.pc) + ")");
            break;
        }
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
    }
}

uint32_t on_in(uc_engine* uc, uint32_t port, int size, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    try {
        const uint32_t value = e.ports.in(static_cast<uint16_t>(port), size);
        count_past_port(e);
        return value;
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
        return 0xFFFFFFFF;
    }
}

void on_out(uc_engine* uc, uint32_t port, int size, uint32_t value, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    try {
        e.ports.out(static_cast<uint16_t>(port), size, value);
        count_past_port(e);
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
    }
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    e.fault_type = type;
    e.fault_address = address;
    return false;  // not fixed up: the run ends with the fault
}

bool on_fetch(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    e.translated_bytes += static_cast<uint64_t>(size);
    e.translated_anew = true;
    if (e.translated_bytes >= translated_bytes_between_flushes) e.look_at = e.instructions;
    uint16_t cs = 0;
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    return e.guard.allow_fetch(address, size, static_cast<uint64_t>(cs) << 4);
}

// Why uc_emu_start returned when no hook ended the run.
std::string stop_reason(uc_engine* uc, Emulation& e, uc_err err) {
    switch (err) {
    case UC_ERR_OK:
        if (decode_real_mode(e.memory, memory_bytes, e.pc).opcode == hlt_opcode)
            return "the program halted (HLT at " + where(uc, e.pc) + ")";
        return "the CPU stopped at " + where(uc, e.pc);
    case UC_ERR_INSN_INVALID: return invalid_opcode_text(uc, e, e.pc);
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED: {
        if (err == UC_ERR_FETCH_UNMAPPED &&
            linear_pc(uc) - (uint64_t{read_segment(uc, UC_X86_REG_CS)} << 4) > CodeGuard::segment_limit)
            return cpu_exception_text(uc, general_protection_vector, e.pc);
        const char* access = err == UC_ERR_READ_UNMAPPED ? "read" : err == UC_ERR_WRITE_UNMAPPED ? "write" : "jump";
        return std::string("memory ") + access + " outside the first megabyte and its A20 wrap, at linear address " +
               hex(e.fault_address, 5) + "h (instruction at " + where(uc, e.pc) + ")";
    }
    default: return std::string("the CPU emulator stopped: ") + uc_strerror(err) + " (at " + where(uc, e.pc) + ")";
    }
}

// The guard stopped a translation before an instruction the CPU faults on:
// the instructions of the block before it have not run. They run now, up to
// it, and the run ends with the fault there. Should the same fault stop the
// block again before it got there, it ends the run as it stands.
uc_err run_up_to_guarded_faults(uc_engine* uc, Emulation& e, uc_err err) {
    std::optional<GuardedFault> tried;
    uint64_t tried_from = 0;
    while (!e.end && err == UC_ERR_FETCH_PROT) {
        const std::optional<GuardedFault> fault = e.guard.take_fault();
        if (!fault) break;
        const uint64_t here = linear_pc(uc);
        const bool again = tried && tried->address == fault->address && tried_from == here;
        if (here != fault->address && !again) {
            tried = fault;
            tried_from = here;
            e.guarded_run = true;
            forget_block(e);
            err = uc_emu_start(uc, here, fault->address, 0, 0);
            e.guarded_run = false;
            if (e.end || err != UC_ERR_OK) continue;
            if (linear_pc(uc) != fault->address) break;  // it stopped before, as at a HLT
            if (!e.guard.still_faults(*fault, uint64_t{read_segment(uc, UC_X86_REG_CS)} << 4)) {
                forget_block(e);
                err = uc_emu_start(uc, fault->address, no_end_address, 0, 0);  // stored over: it runs on
                continue;
            }
        }
        switch (fault->kind) {
        case GuardedFault::Kind::invalid_opcode:
            ++e.instructions;  // it started, as an invalid opcode the emulator knows does
            end_run(uc, e, broken_run_exit_code, invalid_opcode_text(uc, e, fault->address));
            break;
        case GuardedFault::Kind::ip_beyond_segment:
            // The jump there (or the instruction that ran up to the
            // segment's end) faults.
            end_run(uc, e, broken_run_exit_code, cpu_exception_text(uc, general_protection_vector, e.pc));
            break;
        case GuardedFault::Kind::crosses_segment_end:
            end_run(uc, e, broken_run_exit_code, cpu_exception_text(uc, general_protection_vector, fault->address));
            break;
        case GuardedFault::Kind::not_on_this_cpu:
            ++e.instructions;
            end_run(uc, e, broken_run_exit_code, not_on_this_cpu_text(uc, e, *fault));
            break;
        case GuardedFault::Kind::debug_breakpoints:
            end_run(uc, e, broken_run_exit_code,
                    "the debug registers' breakpoints are not emulated (MOV DR7 at " + where(uc, fault->address) + ")");
            break;
        }
    }
    return err;
}

// An engine with the machine's memory mapped and the hooks in place.
Engine open_engine(sim::Machine& machine, Emulation& e) {
    uc_engine* raw = nullptr;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &raw), "open");
    Engine engine(raw);
    uc_engine* uc = engine.get();

    uint8_t* memory = machine.memory().data();
    check(uc_mem_map_ptr(uc, 0, memory_bytes, guest_memory_protection, memory), "map memory");
    check(uc_mem_map_ptr(uc, memory_bytes, a20_wrap_bytes, guest_memory_protection, memory), "map the A20 wrap");

    uc_hook hook;
    e.instruction_hooks.clear();  // the engine's own: an engine taking over has none yet
    install_instruction_hooks(uc, e);
    if (e.blocks)
        check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), &e, 1, 0), "hook blocks");
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &e, 1, 0), "hook interrupts");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), &e, 1, 0, UC_X86_INS_IN), "hook IN");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_out), &e, 1, 0, UC_X86_INS_OUT), "hook OUT");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &e, 1, 0),
          "hook unmapped memory");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_FETCH_PROT, reinterpret_cast<void*>(on_fetch), &e, 1, 0),
          "hook the translator's fetches");
    check(uc_reg_write(uc, UC_X86_REG_EFLAGS, &initial_eflags), "set FLAGS");  // the CPU is made now, not later
    return engine;
}

struct ContextFree {
    void operator()(uc_context* context) const { uc_context_free(context); }
};

// Drops every translation: a new engine takes over the CPU's state. The
// emulator's own flush (uc_ctl_flush_tlb) resets its code buffer but
// touches all of it, 1 GB; closing the engine gives the buffer back.
Engine engine_taking_over(uc_engine* old, sim::Machine& machine, Emulation& e) {
    uc_context* raw = nullptr;
    check(uc_context_alloc(old, &raw), "make room for the CPU's state");
    const std::unique_ptr<uc_context, ContextFree> context(raw);
    check(uc_context_save(old, context.get()), "save the CPU's state");
    Engine fresh = open_engine(machine, e);
    check(uc_context_restore(fresh.get(), context.get()), "restore the CPU's state");
    return fresh;
}

ComRunResult emulate(sim::Machine& machine, uint16_t psp, const RunLimits& limits) {
    Emulation e(machine, limits);
    Engine engine = open_engine(machine, e);
    uc_engine* uc = engine.get();

    // The registers DOS gives a .COM.
    machine.memory().write16(sim::Memory::linear(psp, com_stack_offset), 0);
    for (int reg : segment_register_ids) check(uc_reg_write(uc, reg, &psp), "set a segment register");
    const uint32_t ip = sim::dos_com_entry_offset;
    const uint32_t sp = com_stack_offset;
    const uint32_t zero = 0;
    check(uc_reg_write(uc, UC_X86_REG_EIP, &ip), "set IP");
    check(uc_reg_write(uc, UC_X86_REG_ESP, &sp), "set SP");
    check(uc_reg_write(uc, UC_X86_REG_EAX, &zero), "set AX");
    machine.memory().take_written();  // nothing is translated yet

    machine.clock().count_instructions(&e.instructions);
    set_look_at(e);
    uc_err err = uc_emu_start(uc, sim::Memory::linear(psp, sim::dos_com_entry_offset), no_end_address, 0, 0);
    for (;;) {
        err = run_up_to_guarded_faults(uc, e, err);
        if (e.end || err != UC_ERR_OK) break;
        uint64_t resume = 0;
        if (e.resume_at) {
            resume = *e.resume_at;  // the same engine, its hooks now covering more
        } else if (e.flush_at || e.each_instruction_from) {
            resume = e.flush_at ? *e.flush_at : *e.each_instruction_from;
            if (e.each_instruction_from) {
                e.blocks = false;
                e.by_instruction = true;
                e.esp_known = false;
            }
            engine = engine_taking_over(uc, machine, e);
            uc = engine.get();
            e.translated_bytes = 0;
        } else {
            break;
        }
        e.resume_at.reset();
        e.flush_at.reset();
        e.each_instruction_from.reset();
        forget_block(e);
        set_look_at(e);
        err = uc_emu_start(uc, resume, no_end_address, 0, 0);
    }
    machine.clock().count_instructions(nullptr);
    ComRunResult result = e.end ? *e.end : ComRunResult{broken_run_exit_code, stop_reason(uc, e, err), 0};
    result.instructions = e.instructions;
    return result;
}

}  // namespace

}  // namespace emulation

ComRunResult run_com(sim::Machine& machine, const std::vector<uint8_t>& com_image, const std::vector<std::string>& args,
                     const RunLimits& limits) {
    ComRunResult result;
    try {
        const uint16_t psp = machine.load_program(com_image, args);
        result = emulation::emulate(machine, psp, limits);
    } catch (const std::exception& ex) {
        result = ComRunResult{broken_run_exit_code, ex.what(), 0};
    }
    machine.dos().close_all_files();
    machine.trace().finish();
    return result;
}

}  // namespace pc98run
