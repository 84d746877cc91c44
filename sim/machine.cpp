#include "sim/machine.h"

#include <stdio.h>

#include <stdexcept>

#include "sim/bios.h"
#include "sim/console.h"
#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/keyboard.h"
#include "sim/memory.h"
#include "sim/ports.h"
#include "sim/rtl8139_card.h"
#include "sim/socket.h"
#include "sim/trace.h"

namespace sim {

namespace {

// Memory layout: DOS, its buffers and drivers below the first free
// paragraph, as on a PC-98 with a small CONFIG.SYS; conventional memory
// ends at 640 KiB at most (text VRAM starts at A0000h).
constexpr uint16_t first_free_mcb_segment = 0x07FF;  // the program's PSP lands at 0800h
constexpr uint32_t paragraphs_per_kib = 64;
constexpr uint32_t conventional_top_segment = 0xA000;
constexpr uint16_t min_program_paragraphs = 0x1000;
static_assert(MachineConfig::max_memory_kib * paragraphs_per_kib == conventional_top_segment);
static_assert(MachineConfig::min_memory_kib * paragraphs_per_kib ==
              first_free_mcb_segment + 1u + min_program_paragraphs);

std::vector<Rtl8139Card> cards_of(const MachineConfig& config) {
    std::vector<Rtl8139Card> cards;
    for (const PciFunction& f : config.pci_functions) {
        if (Rtl8139Card::is_family_member(f)) cards.emplace_back(f);
    }
    return cards;
}

}  // namespace

struct Machine::Parts {
    explicit Parts(MachineConfig c)
        : config(std::move(c)),
          arena(memory),
          dos(memory, arena, console, keyboard, config),
          bios(config),
          cards(cards_of(config)),
          ports(config, trace, cards) {}

    MachineConfig config;
    Memory memory;
    Arena arena;
    Console console;
    Keyboard keyboard;
    Dos dos;
    Bios bios;
    Trace trace;
    std::vector<Rtl8139Card> cards;  // fixed from here on: Ports and callers hold references
    Ports ports;
    Socket spare_socket;
    uint16_t psp = 0;
};

Machine::Machine(MachineConfig config) : parts_(std::make_unique<Parts>(std::move(config))) {}
Machine::~Machine() = default;

const MachineConfig& Machine::config() const { return parts_->config; }
Memory& Machine::memory() { return parts_->memory; }
Arena& Machine::arena() { return parts_->arena; }
Dos& Machine::dos() { return parts_->dos; }
Console& Machine::console() { return parts_->console; }
Keyboard& Machine::keyboard() { return parts_->keyboard; }
Bios& Machine::bios() { return parts_->bios; }
Ports& Machine::ports() { return parts_->ports; }
Trace& Machine::trace() {
    parts_->ports.hand_on_waits();  // the trace as it stands, in order
    return parts_->trace;
}

Socket& Machine::socket() { return parts_->cards.empty() ? parts_->spare_socket : parts_->cards.front().socket(); }
size_t Machine::card_count() const { return parts_->cards.size(); }
Socket& Machine::card_socket(size_t card_index) { return parts_->cards.at(card_index).socket(); }

TimeNs Machine::now() const { return parts_->ports.now(); }
Clock& Machine::clock() { return parts_->ports.clock(); }
const RunStats& Machine::stats() const { return parts_->ports.stats(); }

uint16_t Machine::load_program(const std::vector<uint8_t>& com_image, const std::vector<std::string>& args) {
    if (com_image.size() > com_image_max_bytes) throw std::invalid_argument("program too large for a .COM");
    const uint32_t top = parts_->config.memory_kib * paragraphs_per_kib;
    if (top > conventional_top_segment || top < first_free_mcb_segment + 1u + min_program_paragraphs)
        throw std::invalid_argument("conventional memory must be 96 to 640 KiB");

    Arena& arena = parts_->arena;
    arena.init(first_free_mcb_segment, static_cast<uint16_t>(top));
    const DosAnswer block = arena.allocate_program_block();
    if (block.failed) throw std::logic_error("no memory block for the program");
    const uint16_t psp = block.value;

    parts_->dos.build_psp(psp, arena.block_end(psp), args);
    Memory& memory = parts_->memory;
    for (size_t i = 0; i < com_image.size(); ++i) {
        memory.write8(Memory::linear(psp, static_cast<uint16_t>(dos_com_entry_offset + i)), com_image[i]);
    }
    parts_->psp = psp;
    return psp;
}

uint16_t Machine::psp_segment() const { return parts_->psp; }

ServiceOutcome Machine::interrupt(uint8_t vector, Registers& regs) {
    parts_->ports.hand_on_waits();  // a service may read the time or stop the run
    if (vector == dos_vector_services) return parts_->dos.int21(regs);
    if (vector == Bios::vector) return parts_->bios.int1a(regs, now());
    ServiceOutcome outcome;
    outcome.kind = ServiceOutcome::Kind::unserved;
    char text[32];
    snprintf(text, sizeof text, "INT %02Xh not served", vector);
    outcome.message = text;
    return outcome;
}

uint32_t Machine::port_in(uint16_t port, int size_bytes) { return parts_->ports.in(port, size_bytes); }
void Machine::port_out(uint16_t port, int size_bytes, uint32_t value) { parts_->ports.out(port, size_bytes, value); }

}  // namespace sim
