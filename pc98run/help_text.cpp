// pc98run's texts of its own: --help (its options' lines from the option
// table), --version, --list-chips.
#include <stdio.h>

#include "pc98run/errors.h"
#include "pc98run/option_table.h"
#include "sim/chips/registry.h"
#include "variants/catalog.h"

#ifndef PC98RUN_VERSION
#error "PC98RUN_VERSION (the project's version) must be defined"
#endif

namespace pc98run {

namespace {

// The count is of characters from 0, so a description starts after 25 characters of name, alias,
// value and padding.
constexpr size_t help_column = 25;  // where the options' descriptions start in --help
// Only paragraph() keeps to this width. Option rows and the fixed text blocks are broken by hand
// at their own newlines, so a long line there stays long.
constexpr size_t help_width = 76;   // the longest line of --help's paragraphs

// Builds each row's left part from name, alias and value (the last two may be null), then prints
// its help text line by line: the first line follows the left part, later ones are indented to
// help_column. A row whose help is empty prints nothing, not even its name, because the left part
// goes out only with a help line.
std::string option_lines(const std::vector<OptionRow>& rows) {
    std::string text;
    for (const OptionRow& row : rows) {
        std::string left = std::string("  ") + row.name;
        if (row.alias) left += std::string(", ") + row.alias;
        if (row.value) left += std::string(" ") + row.value;
        // At least two spaces part the option from its description. A left part of 23 characters
        // gets two and ends at column 25; one of 24 would get only one, so it takes two as well
        // and its description starts a column late.
        left += left.size() + 2 <= help_column ? std::string(help_column - left.size(), ' ') : std::string("  ");
        std::string_view help = row.help;
        for (bool first = true; !help.empty(); first = false) {
            const size_t end = help.find('\n');
            text += (first ? left : std::string(help_column, ' ')) + std::string(help.substr(0, end)) + "\n";
            // The test for npos must come before the addition: npos + 1 wraps to 0, and the loop
            // would then print the same text for ever. A newline at the very end of the help
            // leaves an empty rest and so adds no blank line.
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text;
}

// The .COM names of the programs `pick` takes, in the catalog's order and
// joined by ", "; without their ".COM" when `stems`.
std::string com_names(bool (*pick)(const variants::ProgramInfo&), bool stems) {
    std::string names;
    for (const variants::ProgramInfo& p : variants::program_catalog) {
        if (!pick(p)) continue;
        const std::string_view name = p.com_name;
        // The separator goes in front of every name but the first taken, so programs that `pick`
        // skips leave no stray comma.
        names += names.empty() ? "" : ", ";
        // Cuts at the first dot, "X.COM" to "X"; a name without a dot stays whole, since substr
        // takes npos as the rest of the string.
        names += stems ? name.substr(0, name.find('.')) : name;
    }
    return names;
}

// `words` in lines of at most help_width, broken at spaces, as a paragraph
// of --help.
std::string paragraph(std::string_view words) {
    // `line` gathers words until the next one would not fit; `text` holds the finished lines.
    std::string text, line;
    while (!words.empty()) {
        const size_t space = words.find(' ');
        const std::string_view word = words.substr(0, space);
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
        // The 1 is the space before the word: a line of 70 takes a word of 5 (76 in all) but not
        // one of 6. The test for an empty line lets a word longer than help_width stand unbroken
        // on a line of its own, with no blank line before it.
        if (!line.empty() && line.size() + 1 + word.size() > help_width) {
            text += line + "\n";
            line.clear();
        }
        line += line.empty() ? "" : " ";
        line += word;
    }
    // The loop leaves the last line unwritten, so it is added here. Empty input gives a lone
    // newline.
    return text + line + "\n";
}

}  // namespace

// Puts the sections together in the order they are read. Option rows, program names and exit codes
// come from their tables and follow changes there; the prose between them has to be kept in step
// by hand.
std::string help_text() {
    std::string text = R"(usage: pc98run [options] PROGRAM.COM [ARGUMENT...]

Runs a DOS .COM program on a virtual PC-98 with a PCI BIOS, an RTL8139 card
and a chip in its boot-ROM socket, and ends with the program's exit code.
pc98run's own lines start with "pc98run:" on standard error.

The machine:
)";
    text += option_lines(machine_options());
    text +=
        "\nMachine time (of the .COM's instructions as the CPU emulator counts them;\n"
        "the programs' host build counts none):\n";
    text += option_lines(time_options());
    text += "\nThe program's keyboard and streams:\n";
    text += option_lines(stream_options());
    text += "  Line input (handle 0) reads the host's standard input.\n";
    text += "\nWhat to record:\n";
    text += option_lines(record_options());
    text += "\n";
    text += option_lines(other_options());
    // The lambda must stay without captures: only then does it convert to the plain function
    // pointer com_names takes.
    const auto accton_first = [](const variants::ProgramInfo& p) {
        return p.search_order == SearchOrder::accton_first;
    };
    text += "\n";
    // Wrapped at run time because the list of names grows with the catalog, so its line breaks
    // cannot be fixed in the source.
    text += paragraph(
        "Where the chip sits: in the socket of the card the program settles on, by its own "
        "search order (Accton 1113:1211 first for " +
        com_names(accton_first, false) +
        "; Realtek 10EC:8139 first for the others and for a program pc98run does not know), "
        "taking only the first PCI function of each ID pair and only with a usable I/O BAR0; "
        "every other socket is empty. --chip-card N puts it in the Nth --card instead. The "
        "trace's header and the verdict say which.");
    text += "\n";
    text += paragraph(
        "No output may be an input: an output file that is the program, the --rom file or a file "
        "the program's arguments name in the drive folder (by any link, in any case) is a usage "
        "error, and so is one in the drive folder where any DOS name reaches it; a name longer "
        "than 8.3 (run.trace) keeps a file there out of the program's reach. Nothing is written "
        "then.");
    text += "\n";
    // The names come from the same catalog test that build_machine relies on when it fills a chip
    // with the pattern. The formula, though, is typed out here and has to match
    // reader_pattern_byte. By the text, byte 0100h is (700h + 1) & FFh = 01h.
    text += paragraph("With no --rom, the EPROM readers (" + com_names(variants::program_reads_chip, true) +
                      ") find their chip holding a recognisable pattern instead of a blank chip: byte n = "
                      "(n*7 + (n>>8)) & FFh. Every other chip starts all FFh.");
    text += R"(
The verdict: after a run of a program pc98run knows, or of any program that
wrote to the chip, pc98run says which chip sat in which socket, whether the
chip holds the data file the program read (or the file it created holds
the chip), what the program reported where that differs (a read-back that
listed differences, a refused file, ESC at a key, an error) and what became
of the chip then, how long the run takes on a real PC-98, and the chip's
warnings, one line a kind. Before the program's first key it warns of
harm: a file the program refuses or wraps, a chip it is not made for, a PC
expansion ROM image a BIOS would not run; what a program does by design (a
chip larger than it reaches) is a note.

Exit codes: the program's own when it ends by itself; pc98run's own are
)";
    for (const ExitCodeMeaning& e : own_exit_codes) {
        char line[160];
        // snprintf cuts a row at 159 characters, newline included, so a meaning has to stay well
        // below that to keep its line end.
        snprintf(line, sizeof line, "  %d  %s\n", e.code, e.meaning);
        text += line;
    }
    return text;
}

// The macro has to expand to a quoted string, since it is joined to a std::string.
std::string version_text() { return std::string("pc98run ") + PC98RUN_VERSION + "\n"; }

// Names are padded to 12 characters to line the descriptions up; a longer name pushes its own
// description right. build_machine's error for an unknown chip name sends the user to this list.
std::string chip_list_text() {
    std::string text;
    for (const sim::ChipInfo& info : sim::chip_catalog()) {
        char line[160];
        snprintf(line, sizeof line, "%-12s %s\n", info.name, info.description);
        text += line;
    }
    return text;
}

}  // namespace pc98run
