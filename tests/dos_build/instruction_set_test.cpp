// The programs promise a 386: each .COM's code, disassembled from its ELF,
// holds no instruction that a later CPU brought. Real-mode code, so the
// disassembler decodes 16-bit code (-M i8086) with 66h and 67h as prefixes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/e2e/spawn.h"
#include "tests/support/files.h"
#include "variants/catalog.h"

namespace {

namespace fs = std::filesystem;

struct Later {
    const char* mnemonic;  // as the disassembler prints it, size suffix taken off
    const char* cpu;       // the first CPU that has it
};
// Integer and system instructions a 386 raises invalid opcode for.
constexpr Later later_instructions[] = {
    {"bswap", "486"},
    {"cmpxchg", "486"},
    {"xadd", "486"},
    {"invd", "486"},
    {"wbinvd", "486"},
    {"invlpg", "486"},
    {"cpuid", "Pentium"},
    {"rdtsc", "Pentium"},
    {"rdmsr", "Pentium"},
    {"wrmsr", "Pentium"},
    {"cmpxchg8b", "Pentium"},
    {"rsm", "Pentium"},
    {"rdpmc", "Pentium Pro"},
    {"ud2", "Pentium Pro"},
    {"fcomi", "Pentium Pro"},
    {"fucomi", "Pentium Pro"},
    {"fcomip", "Pentium Pro"},
    {"fucomip", "Pentium Pro"},
    {"sysenter", "Pentium II"},
    {"sysexit", "Pentium II"},
    {"syscall", "AMD K6"},
    {"sysret", "AMD K6"},
    {"emms", "Pentium MMX"},
    {"rdtscp", "Athlon 64"},
    {"endbr32", "Pentium Pro (long NOP)"},
    {"endbr64", "Pentium Pro (long NOP)"},
    {"popcnt", "Core i7"},
    {"lzcnt", "Phenom"},
    {"tzcnt", "Haswell"},
    {"movbe", "Atom"},
    {"crc32", "Core i7"},
    {"lfence", "Pentium 4"},
    {"mfence", "Pentium 4"},
    {"sfence", "Pentium III"},
    {"clflush", "Pentium 4"},
    {"movnti", "Pentium 4"},
    {"rdrand", "Ivy Bridge"},
    {"xgetbv", "Core i7"},
};

// Prefixes the disassembler prints as words of their own before a mnemonic.
const std::set<std::string> prefix_words = {"rep",    "repz",   "repnz",  "repe",   "repne",   "lock",
                                            "data16", "data32", "addr16", "addr32", "cs",      "ds",
                                            "es",     "fs",     "gs",     "ss",     "notrack", "bnd"};

// The CPU that brought the instruction, or null for one a 386 has.
const char* newer_than_386(const std::string& mnemonic, const std::string& operands) {
    if (mnemonic.starts_with("cmov") || mnemonic.starts_with("fcmov")) return "Pentium Pro";
    if (mnemonic.starts_with("prefetch")) return "Pentium III";
    if (mnemonic == "(bad)") return "no CPU (undecodable bytes)";
    // NOP with an operand is 0F 1F, the long NOP.
    if (mnemonic.starts_with("nop") && !operands.empty()) return "Pentium Pro";
    if (operands.find("%mm") != std::string::npos) return "Pentium MMX";
    for (const char* vector_register : {"%xmm", "%ymm", "%zmm"})
        if (operands.find(vector_register) != std::string::npos) return "Pentium III";
    for (const Later& later : later_instructions) {
        const std::string stem = later.mnemonic;
        if (mnemonic == stem) return later.cpu;
        // The AT&T size suffix: cmpxchgl, xaddw.
        if (mnemonic.size() == stem.size() + 1 && mnemonic.starts_with(stem) &&
            std::string("bwlq").find(mnemonic.back()) != std::string::npos)
            return later.cpu;
    }
    return nullptr;
}

struct Finding {
    std::string where;  // the disassembler's address
    std::string mnemonic;
    std::string cpu;
};

// Every instruction of `elf` newer than the 386, in the order of the code.
std::vector<Finding> scan(const fs::path& elf) {
    const testing_support::TempFolder temp;
    const e2e::Spawned dump =
        e2e::spawn({OBJDUMP_EXE, "-d", "-M", "i8086", "--no-show-raw-insn", elf.string()}, temp.path());
    if (dump.exit_code != 0) throw std::runtime_error("objdump failed on " + elf.string() + ": " + dump.err);
    std::vector<Finding> found;
    std::istringstream lines(dump.out);
    std::string line;
    while (std::getline(lines, line)) {
        // "     b72:\tbswap  %ecx"
        const size_t tab = line.find(":\t");
        if (tab == std::string::npos) continue;
        std::istringstream words(line.substr(tab + 2));
        std::string mnemonic;
        while (words >> mnemonic && prefix_words.count(mnemonic)) {
        }
        if (mnemonic.empty()) continue;
        std::string operands;
        std::getline(words, operands);
        const std::string address = line.substr(0, tab);
        if (const char* cpu = newer_than_386(mnemonic, operands))
            found.push_back({address.substr(address.find_first_not_of(' ')), mnemonic, cpu});
    }
    return found;
}

std::string listing(const std::vector<Finding>& found) {
    std::string text;
    for (const Finding& f : found) text += "  " + f.where + ": " + f.mnemonic + " (" + f.cpu + ")\n";
    return text;
}

TEST(InstructionSet, no_com_holds_an_instruction_newer_than_the_386) {
    std::set<std::string> scanned;
    std::string report;
    for (const fs::directory_entry& target : fs::directory_iterator(DOS_OBJECT_DIR)) {
        if (!target.is_directory()) continue;
        for (const fs::directory_entry& file : fs::directory_iterator(target.path())) {
            const std::string name = file.path().filename().string();
            if (!name.ends_with(".COM.elf")) continue;
            scanned.insert(name.substr(0, name.size() - 4));
            const std::vector<Finding> found = scan(file.path());
            if (!found.empty()) report += name + ":\n" + listing(found);
        }
    }
    EXPECT_EQ(report, "");
    // The nine programs and the machine self-test, which ship.
    std::vector<std::string> shipped = {"DOSTEST.COM"};
    for (const variants::ProgramInfo& p : variants::program_catalog) shipped.push_back(p.com_name);
    for (const std::string& com : shipped) EXPECT_TRUE(scanned.count(com)) << com << " was not disassembled";
}

// The scan itself, on code that holds one of each kind next to 386 code
// that looks alike (SHRD and SHLD, BT, BSF, MOVZX, SETcc, a one-byte NOP).
TEST(InstructionSet, the_scan_names_each_later_instruction_and_passes_the_386s) {
    const testing_support::TempFolder temp;
    testing_support::write_bytes(temp / "later.s",
                                 ".code16\n"
                                 "shrdl $8, %eax, %ecx\n shldl $8, %eax, %ecx\n btw $3, %ax\n bsfl %eax, %edx\n"
                                 "movzbl %al, %eax\n setb %al\n nop\n rep movsb\n lock incw (%bx)\n"
                                 "bswap %eax\n cmpxchgw %cx, (%bx)\n lock xaddl %eax, (%bx)\n invd\n wbinvd\n"
                                 "invlpg (%bx)\n cpuid\n rdtsc\n rdmsr\n wrmsr\n cmpxchg8b (%bx)\n"
                                 "cmovzw %ax, %bx\n ud2\n sysenter\n syscall\n emms\n movq %mm0, %mm1\n"
                                 "nopw (%bx)\n");
    const e2e::Spawned assembled =
        e2e::spawn({AS_EXE, "--32", "-o", (temp / "later.o").string(), (temp / "later.s").string()}, temp.path());
    ASSERT_EQ(assembled.exit_code, 0) << assembled.err;
    std::vector<std::string> mnemonics;
    for (const Finding& f : scan(temp / "later.o")) mnemonics.push_back(f.mnemonic);
    const std::vector<std::string> expected = {"bswap", "cmpxchg",  "xadd",    "invd",  "wbinvd",    "invlpg",
                                               "cpuid", "rdtsc",    "rdmsr",   "wrmsr", "cmpxchg8b", "cmove",
                                               "ud2",   "sysenter", "syscall", "emms",  "movq",      "nopw"};
    EXPECT_EQ(mnemonics, expected);
}

}  // namespace
