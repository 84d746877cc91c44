// INT 21h and INT 1Ah at the register level, as a CPU emulator calls them,
// with bytes poked into guest memory first (names, buffers, memory control
// blocks): whatever the registers and memory, no crash, no hang, nothing
// outside the drive folder touched and the drive within its limits
// (tests/fuzz/common/sandbox.h), no register changed that the function
// does not answer in, and what a call shows charged as DOS's work.
//
// One step a line (tests/fuzz/common/script.h), numbers in hexadecimal:
//   p ADDR BYTES              the rest of the line into memory at linear ADDR
//   P ADDR HEX                the same, the bytes as hexadecimal pairs
//   i VECTOR EAX EBX ECX EDX ESI EDI DS ES
//                             INT VECTOR; missing registers are 0, missing
//                             segments the PSP's
//   k KEYS   K KEYS           keys pressed later / in the type-ahead buffer
//   n BYTES                   standard input
// and, wherever they stand, what the machine is:
//   m 1                       an IBM PC instead of a PC-98
//   b 0                       no PCI BIOS
//   f VENDOR DEVICE BAR0      a PCI function (none given: one Realtek card)
//   q KIB                     conventional memory
//   d BYTES                   the drive's free space
//   a ARGS                    the program's command line
#include <stdint.h>

#include <memory>
#include <sstream>

#include "sim/bios.h"
#include "sim/console.h"
#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/keyboard.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "tests/fuzz/common/fuzz_check.h"
#include "tests/fuzz/common/sandbox.h"
#include "tests/fuzz/common/script.h"
#include "toolkit/pci_ids.h"

namespace {

using sim::Bios;
using sim::Registers;
using sim::ServiceOutcome;

constexpr uint32_t default_bar0 = 0xE001;
constexpr uint32_t min_memory_kib = sim::MachineConfig::min_memory_kib;
constexpr uint32_t max_memory_kib = sim::MachineConfig::max_memory_kib;
constexpr uint32_t stack_top = 0xFFFE;
const std::vector<uint8_t> com_image = {0xCD, 0x20};  // INT 20h: never run, only loaded

// Bits of each register a service may change.
struct Changes {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
};
constexpr uint32_t low8 = 0xFF, high8 = 0xFF00, low16 = 0xFFFF, all32 = 0xFFFFFFFF;

Changes allowed_changes(uint8_t vector, const Registers& before, sim::MachineKind kind, bool pci_bios) {
    const uint8_t ah = static_cast<uint8_t>(before.eax >> 8);
    const uint8_t al = static_cast<uint8_t>(before.eax);
    if (vector == sim::dos_vector_services) {
        switch (ah) {
        case sim::dos_display_string:
        case sim::dos_flush_buffer_read_keyboard: return {low8};
        case sim::dos_get_version_number: return {low16, low16, low16};
        case sim::dos_get_disk_free_space: return {low16, low16, low16, low16};
        case sim::dos_move_file_pointer: return {low16, 0, 0, low16};
        case sim::dos_allocate_memory:
        case sim::dos_set_memory_block_size: return {low16, low16};
        default: return {low16};
        }
    }
    if (vector != Bios::vector) return {};
    if (ah == Bios::function_ah_probe)
        return kind == sim::MachineKind::ibm_pc ? Changes{low8, 0, low16, low16} : Changes{};
    if (ah != Bios::function_ah_pci) return {};
    if (!pci_bios) return {high8};
    switch (al) {
    case Bios::pci_al_installation_check: return {low16, low16, low8, all32, 0, all32};
    case Bios::pci_al_find_device: return {high8, low16};
    case Bios::pci_al_read_config_dword: return {high8, 0, all32};
    default: return {};
    }
}

std::string registers_text(const Registers& r) {
    char text[160];
    snprintf(text, sizeof text,
             "EAX=%08X EBX=%08X ECX=%08X EDX=%08X ESI=%08X EDI=%08X EBP=%08X ESP=%08X DS=%04X ES=%04X SS=%04X CS=%04X",
             r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp, r.ds, r.es, r.ss, r.cs);
    return text;
}

void check_registers(const Registers& before, const Registers& after, const Changes& may, const std::string& step) {
    const bool kept = ((before.eax ^ after.eax) & ~may.eax) == 0 && ((before.ebx ^ after.ebx) & ~may.ebx) == 0 &&
                      ((before.ecx ^ after.ecx) & ~may.ecx) == 0 && ((before.edx ^ after.edx) & ~may.edx) == 0 &&
                      ((before.esi ^ after.esi) & ~may.esi) == 0 && ((before.edi ^ after.edi) & ~may.edi) == 0 &&
                      before.ebp == after.ebp && before.esp == after.esp && before.cs == after.cs &&
                      before.ds == after.ds && before.es == after.es && before.ss == after.ss;
    FUZZ_CHECK(kept, "a register changed that the function does not answer in, at " + step + ": before " +
                         registers_text(before) + ", after " + registers_text(after));
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

uint8_t hex_digit(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

std::string unhex(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        if (!isxdigit(static_cast<unsigned char>(text[i])) || !isxdigit(static_cast<unsigned char>(text[i + 1]))) break;
        bytes += static_cast<char>(hex_digit(text[i]) << 4 | hex_digit(text[i + 1]));
    }
    return bytes;
}

sim::MachineConfig machine_config(std::vector<fuzz::ScriptLine> lines, std::vector<std::string>* args) {
    sim::MachineConfig config;
    bool functions_given = false;
    for (fuzz::ScriptLine& line : lines) {
        if (line.op() == 'a') {
            *args = words(line.rest());
            continue;
        }
        auto n = line.number();
        if (!n) continue;
        switch (line.op()) {
        case 'm': config.kind = *n == 1 ? sim::MachineKind::ibm_pc : sim::MachineKind::pc98; break;
        case 'b': config.pci_bios = *n != 0; break;
        case 'q':
            if (*n >= min_memory_kib && *n <= max_memory_kib) config.memory_kib = *n;
            break;
        case 'd': config.disk_free_bytes = *n; break;
        case 'f': {
            auto device = line.number();
            auto bar0 = line.number();
            config.pci_functions.push_back(
                {static_cast<uint16_t>(*n), static_cast<uint16_t>(device.value_or(0)), bar0.value_or(0)});
            functions_given = true;
            break;
        }
        default: break;
        }
    }
    if (!functions_given) config.pci_functions.push_back({realtek_vendor_id, realtek_device_id, default_bar0});
    return config;
}

std::unique_ptr<fuzz::Sandbox> sandbox;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!sandbox) sandbox = std::make_unique<fuzz::Sandbox>();
    sandbox->reset();
    std::vector<fuzz::ScriptLine> lines = fuzz::script_lines(data, size);
    std::vector<std::string> args;
    sim::MachineConfig config = machine_config(lines, &args);
    config.drive = sandbox->drive();
    const std::optional<uint64_t> disk_free = config.disk_free_bytes;
    const sim::MachineKind kind = config.kind;
    const bool pci_bios = config.pci_bios;
    {
        sim::Machine machine(std::move(config));
        const uint16_t psp = machine.load_program(com_image, args);
        uint64_t shown_bytes = 0;
        machine.console().on_output = [&](sim::Channel, std::string_view bytes) { shown_bytes += bytes.size(); };
        for (size_t n = 0; n < lines.size(); ++n) {
            fuzz::ScriptLine& line = lines[n];
            const std::string step =
                "step " + std::to_string(n + 1) + " '" + line.op() + " " + fuzz::printable(line.rest()) + "'";
            switch (line.op()) {
            case 'k': machine.keyboard().press_later(line.rest()); continue;
            case 'K': machine.keyboard().type_ahead(line.rest()); continue;
            case 'n': machine.console().set_input(line.rest()); continue;
            case 'p':
            case 'P': {
                auto address = line.number();
                if (!address) continue;
                std::string bytes = line.op() == 'p' ? line.rest() : unhex(line.rest());
                for (size_t i = 0; i < bytes.size(); ++i)
                    machine.memory().write8(*address + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
                continue;
            }
            case 'i': break;
            default: continue;
            }
            auto vector = line.number();
            if (!vector) continue;
            Registers regs;
            uint32_t* gp[] = {&regs.eax, &regs.ebx, &regs.ecx, &regs.edx, &regs.esi, &regs.edi};
            for (uint32_t* reg : gp) *reg = line.number().value_or(0);
            regs.ds = static_cast<uint16_t>(line.number().value_or(psp));
            regs.es = static_cast<uint16_t>(line.number().value_or(psp));
            regs.cs = regs.ss = psp;
            regs.esp = stack_top;
            const uint8_t v = static_cast<uint8_t>(*vector);
            const Registers before = regs;
            const uint64_t shown_before = shown_bytes;
            const ServiceOutcome outcome = machine.interrupt(v, regs);
            sandbox->check(step);
            // What a call shows, DOS did byte by byte: the run's instruction
            // budget pays for it.
            FUZZ_CHECK(machine.dos().take_work() >= shown_bytes - shown_before,
                       "DOS's work on a call charged below the bytes it showed, at " + step);
            if (outcome.kind == ServiceOutcome::Kind::exited) break;
            const Changes may =
                outcome.kind == ServiceOutcome::Kind::unserved ? Changes{} : allowed_changes(v, before, kind, pci_bios);
            check_registers(before, regs, may, step);
            if (outcome.kind == ServiceOutcome::Kind::unserved)
                FUZZ_CHECK(!outcome.message.empty(), "an unserved call without a word why, at " + step);
        }
    }
    sandbox->check_all("the end of the run (every handle closed)");
    sandbox->check_usage(disk_free);
    return 0;
}
