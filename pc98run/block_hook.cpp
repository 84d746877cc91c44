// Counting by blocks: the block hook counts a translated block as it
// starts, from its plan (block_plan.h), checks what the registers at its
// start decide, and has the code hook cover the blocks that must run
// instruction by instruction.
#include "pc98run/emulation.h"

#include "pc98run/real_mode_decode.h"
#include "pc98run/segment_limits.h"

namespace pc98run::emulation {

namespace {

// A block that is one REP OUTSB: a wait run, perhaps.
bool rep_outsb_block(const Emulation& e, const BlockPlan& plan) {
    return plan.instructions() == 1 && rep_outsb_at(e, plan.address);
}

void check_hooks(uc_err err) { check(err, "hook instructions"); }

}  // namespace

// The code hooks as the ranges stand: one a range (or one over all the
// code when each instruction counts).
void install_instruction_hooks(uc_engine* uc, Emulation& e) {
    for (uc_hook hook : e.instruction_hooks) check_hooks(uc_hook_del(uc, hook));
    e.instruction_hooks.clear();
    auto add = [&](uint64_t first, uint64_t last) {
        uc_hook hook;
        check_hooks(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &e, first, last));
        e.instruction_hooks.push_back(hook);
    };
    if (!e.blocks) {
        add(1, 0);  // begin > end: every address
        return;
    }
    for (const InstructionRanges::Range& r : e.ranges.ranges()) add(r.first, r.last);
}

namespace {

// Code of the block (all of it, or an instruction) that the code hooks do
// not cover yet: they cover it from now, and the code where they grew is
// translated anew, the block first. True when the emulation stops for
// that, before the block.
[[gnu::cold, gnu::noinline]] bool cover(uc_engine* uc, Emulation& e, const BlockPlan& plan, uint64_t address,
                                        uint32_t size) {
    if (e.ranges.covers(address, size)) return false;
    const InstructionRanges::Range grown = e.ranges.add(address, size);
    install_instruction_hooks(uc, e);
    check(uc_ctl_remove_cache(uc, grown.first, grown.last + 1), "drop translated code");
    e.resume_at = plan.address;
    forget_block(e);
    uc_emu_stop(uc);
    return true;
}

bool cover_block(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    return cover(uc, e, plan, plan.address, plan.size);
}

// A block counted whole that ends with LOOPE or LOOPNE (ends_with_loop_on_zf).
bool cover_last_instruction(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    const uint64_t last = plan.starts.back();
    return cover(uc, e, plan, last, static_cast<uint32_t>(plan.end() - last));
}

// Stops before the block, to go on instruction by instruction from it: the
// run stops or faults within it, where a block cannot say.
void go_by_instruction(uc_engine* uc, Emulation& e, uint64_t address) {
    e.each_instruction_from = address;
    forget_block(e);
    uc_emu_stop(uc);
}

// Before a block when the limit falls within it, or the clock or the
// translations are due a look. True when the block does not start.
[[gnu::cold, gnu::noinline]] bool block_stops_here(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    const uint64_t used = e.instructions + e.dos_work;
    if (used >= e.max_instructions) {
        end_run(uc, e, broken_run_exit_code, instruction_limit_text(uc, e, plan.address));
        return true;
    }
    if (used + plan.instructions() > e.max_instructions) {
        go_by_instruction(uc, e, plan.address);
        return true;
    }
    if (past_deadline(e)) {
        end_run(uc, e, broken_run_exit_code, wall_limit_text(uc, e, plan.address));
        return true;
    }
    if (e.translated_bytes >= translated_bytes_between_flushes && !e.guarded_run) {
        e.flush_at = plan.address;
        forget_block(e);
        uc_emu_stop(uc);
        return true;
    }
    set_look_at(e);
    return false;
}

// The block's checks with the registers at its start: true when one of its
// instructions would fault on its segment's limit. ESP, as kept or read,
// moves along the block's SP steps.
[[gnu::noinline]] bool start_checks_fault(uc_engine* uc, Emulation& e, const BlockPlan& plan) {
    if (plan.stack_checks_only) {
        if (!e.esp_known) uc_reg_read(uc, UC_X86_REG_ESP, &e.esp);
        e.esp_known = true;
        const int32_t sp = static_cast<int32_t>(e.esp & 0xFFFF);
        constexpr int32_t reach = BlockPlan::stack_reach_bytes;
        constexpr int32_t segment_bytes = static_cast<int32_t>(segment_limit_parts::segment_bytes);
        if (sp + plan.sp_least >= reach && sp + plan.sp_most <= segment_bytes - reach) return false;
    }
    static constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                  UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
    constexpr int esp_number = segment_limit_parts::reg_esp;
    uint32_t values[8] = {};
    for (int n = 0; n < 8; ++n) {
        if ((plan.check_reads & register_bit(n)) == 0) continue;
        if (n == esp_number) {
            if (!e.esp_known) uc_reg_read(uc, UC_X86_REG_ESP, &e.esp);
            e.esp_known = true;
            values[n] = e.esp;
        } else {
            uc_reg_read(uc, ids[n], &values[n]);
        }
    }
    uint32_t steps = 0;
    for (const BlockPlan::StartCheck& c : plan.checks) {
        for (; steps < c.sp_steps; ++steps) values[esp_number] = plan.sp_steps[steps].applied(values[esp_number]);
        if (segment_limit_violation(c.check, [&values](int n) { return values[n]; })) return true;
    }
    return false;
}

// ESP after the block, for the next one's checks.
void keep_esp_past(Emulation& e, const BlockPlan& plan) {
    if (!plan.sp_known_after) {
        e.esp_known = false;
        return;
    }
    if (!e.esp_known) return;
    for (const BlockPlan::SpStep& step : plan.sp_steps) e.esp = step.applied(e.esp);
}

// The block about to start is an instruction of the block in progress,
// alone, and no branch or REP string instruction: the emulator abandoned
// it (a store of it into the running block's code) and runs it anew. Its
// place in the block in progress, or -1.
int runs_anew_alone(const Emulation& e, uint64_t address, uint32_t size) {
    const BlockPlan* running = e.block;
    if (!running || address < running->address || address >= running->end()) return -1;
    const int index = running->index_at(address);
    if (index < 0) return -1;
    const size_t next = static_cast<size_t>(index) + 1;
    const uint64_t end = next < running->starts.size() ? running->starts[next] : running->end();
    if (end - address != size || e.guard.runs_in_place(address)) return -1;
    if (next == running->starts.size() && running->ends_with_rep_string) return -1;  // see run_anew
    return index;
}

}  // namespace

void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
    Emulation& e = *static_cast<Emulation*>(user);
    if (size == 0) return;
    try {
        const int abandoned = runs_anew_alone(e, address, size);
        const BlockPlan& plan = e.plans.plan(address, size, e.translated_anew);
        e.translated_anew = false;
        if (abandoned >= 0 && !plan.by_instruction) {
            // It started once: the count goes back to before it, and the
            // block counts it.
            e.instructions = e.block_base + static_cast<uint64_t>(abandoned);
            e.esp_known = false;
        }
        if (plan.may_leave_real_mode) {
            go_by_instruction(uc, e, address);
            return;
        }
        if (plan.by_instruction) {
            if (cover_block(uc, e, plan)) return;
            if (!e.block || !e.block->by_instruction) {
                e.pc = no_instruction;  // run_anew looks within such blocks
                e.pc_rep_string = false;
            }
            e.block = &plan;
            e.block_base = e.instructions;
            e.by_instruction = true;
            e.next_count = e.counts_end = nullptr;
            return;
        }
        e.by_instruction = false;
        if (plan.ends_with_loop_on_zf && cover_last_instruction(uc, e, plan)) return;
        if (e.instructions + plan.instructions() > e.look_at && block_stops_here(uc, e, plan)) return;
        if (!plan.checks.empty() && start_checks_fault(uc, e, plan)) {
            go_by_instruction(uc, e, address);  // it runs up to the fault, which ends the run there
            return;
        }
        e.block = &plan;
        e.block_base = e.instructions;
        e.pc = plan.starts.back();
        e.next_count = e.counts_end = nullptr;
        // A block that is one REP OUTSB to the wait port: its writes all at
        // once, and the block then runs the pass that finds CX zero. Its
        // first iteration may have run at the end of the block before: the
        // count comes out the same.
        if (rep_outsb_block(e, plan) && wait_run_at_once(uc, e)) return;
        e.instructions += plan.counted_at_start;
        e.next_count = plan.counted_after_port.data();
        e.counts_end = e.next_count + plan.counted_after_port.size();
        keep_esp_past(e, plan);
    } catch (const std::exception& ex) {
        end_on_internal_error(uc, e, ex);
    }
}

// Where an interrupt struck in the block in progress: the instruction
// that made it, and the count up to it and with it. An INT n and a trap
// leave IP past their instruction, a fault at it.
void locate_in_block(Emulation& e, uint64_t linear_ip, uint32_t vector) {
    if (e.by_instruction || !e.block) return;
    const BlockPlan& plan = *e.block;
    constexpr uint32_t single_step_vector = 1, overflow_vector = 4;
    int index = plan.index_ending_at(linear_ip);
    if (index >= 0 && vector != single_step_vector && vector != overflow_vector) {
        const RealModeInstruction insn =
            decode_real_mode(e.memory, memory_bytes, plan.starts[static_cast<size_t>(index)]);
        if (insn.opcode != int_n_opcode && insn.opcode != int3_opcode) index = -1;
    }
    if (index < 0) index = plan.index_at(linear_ip);
    if (index < 0) return;
    e.pc = plan.starts[static_cast<size_t>(index)];
    e.instructions = e.block_base + static_cast<uint64_t>(index) + 1;
}

}  // namespace pc98run::emulation
