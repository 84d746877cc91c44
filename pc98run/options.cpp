#include "pc98run/options.h"

#include <stdio.h>
#include <strings.h>

#include <charconv>

#include "pc98run/errors.h"
#include "pc98run/near_miss.h"
#include "pc98run/option_table.h"
#include "sim/rtl8139_card.h"

namespace pc98run {

namespace {

constexpr uint8_t escape_key = 0x1B;

}  // namespace

std::optional<uint64_t> parse_number(std::string_view text, int base, uint64_t max) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || stop != end || value > max) return std::nullopt;
    return value;
}

std::string bad_value(const char* option, const std::string& value, const std::string& wanted) {
    return std::string("bad value for ") + option + ": '" + value + "' (" + wanted + ")";
}

std::string hex_text(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string decimal_range(uint64_t low, uint64_t high) { return std::to_string(low) + " to " + std::to_string(high); }
std::string hex_range(uint64_t low, uint64_t high) { return hex_text(low) + " to " + hex_text(high); }

const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> table = [] {
        std::vector<OptionRow> rows;
        for (const std::vector<OptionRow>* group :
             {&machine_options(), &time_options(), &stream_options(), &record_options(), &other_options()})
            rows.insert(rows.end(), group->begin(), group->end());
        return rows;
    }();
    return table;
}

namespace {

const OptionRow* find_option(std::string_view name) {
    for (const OptionRow& row : option_table()) {
        if (name == row.name || (row.alias && name == row.alias)) return &row;
    }
    return nullptr;
}

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const OptionRow& row : option_table()) names.emplace_back(row.name);
    return names;
}

std::string apply_option(const OptionRow& row, ParseState& state, const std::string& value) {
    if (!row.path) return row.apply(state, value);
    if (value.empty())
        return std::string("option ") + row.name + " wants a " + (row.use == PathUse::folder ? "folder" : "file") +
               " name, not an empty one";
    state.line.options.*row.path = value;
    return "";
}

// What the options say together, once all are read.
std::string check_together(ParseState& state) {
    RunOptions& o = state.line.options;
    if (std::string why = timing_options_problem(o.timing); !why.empty()) return "--irq-load, --irq-at: " + why;
    if (state.no_card && state.cards_given) return "--card and --no-card contradict each other";
    if (state.no_card) o.cards.clear();
    if (!state.chip_card_number) return "";
    const uint64_t n = *state.chip_card_number;
    if (n > o.cards.size())
        return "--chip-card " + std::to_string(n) + ": the machine has " + std::to_string(o.cards.size()) +
               (o.cards.size() == 1 ? " card" : " cards");
    const sim::PciFunction& card = o.cards[n - 1];
    if (!sim::Rtl8139Card::is_family_member(card)) {
        char id[16];
        snprintf(id, sizeof id, "%04X:%04X", card.vendor_id, card.device_id);
        return "--chip-card " + std::to_string(n) + ": card " + std::to_string(n) + " (" + id +
               ") is no RTL8139-family card and has no boot-ROM socket";
    }
    o.chip_card = n - 1;
    return "";
}

}  // namespace

std::optional<std::string> decode_keys(std::string_view escaped, std::string* error) {
    std::string keys;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            keys += escaped[i];
            continue;
        }
        if (++i == escaped.size()) {
            *error = "a lone \\ at the end of the keys";
            return std::nullopt;
        }
        switch (escaped[i]) {
        case 'r': keys += '\r'; break;
        case 'n': keys += '\n'; break;
        case 't': keys += '\t'; break;
        case 'e': keys += static_cast<char>(escape_key); break;
        case '\\': keys += '\\'; break;
        case 'x': {
            auto value = parse_number(escaped.substr(i + 1, 2), 16, 0xFF);
            if (i + 2 >= escaped.size() || !value) {
                *error = "\\x wants two hexadecimal digits";
                return std::nullopt;
            }
            keys += static_cast<char>(*value);
            i += 2;
            break;
        }
        default: *error = std::string("unknown escape \\") + escaped[i] + " in the keys"; return std::nullopt;
        }
    }
    return keys;
}

CommandLine parse_command_line(const std::vector<std::string>& words) {
    CommandLine line;
    ParseState state{line, false, false, std::nullopt};
    size_t i = 0;
    auto fail = [&](const std::string& message) {
        line.error = one_line(message);
        return line;
    };
    for (; i < words.size(); ++i) {
        std::string name = words[i];
        if (name == "--") {
            ++i;
            break;
        }
        if (name.size() < 2 || name[0] != '-') break;
        std::optional<std::string> inline_value;
        if (size_t eq = name.find('='); eq != std::string::npos && name.starts_with("--")) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionRow* row = find_option(name);
        if (!row) return fail("unknown option " + name + did_you_mean(name, option_names()) + " (see --help)");
        std::string value;
        if (!row->value) {
            if (inline_value) return fail("option " + name + " takes no value");
        } else if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return fail("option " + name + " wants a value");
        }
        if (std::string wrong = apply_option(*row, state, value); !wrong.empty()) return fail(wrong);
    }
    if (std::string wrong = check_together(state); !wrong.empty()) return fail(wrong);
    if (line.action != Action::run) return line;
    if (i == words.size()) return fail("no program given (see --help)");
    if (words[i].empty()) return fail("the program's name is empty");
    line.options.program = words[i];
    line.options.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return line;
}

namespace {

std::vector<NamedPath> paths_for(const RunOptions& options, PathUse use) {
    std::vector<NamedPath> paths;
    for (const OptionRow& row : option_table()) {
        if (row.use == use && !(options.*row.path).empty()) paths.push_back({row.name, options.*row.path});
    }
    return paths;
}

}  // namespace

std::vector<NamedPath> output_paths(const RunOptions& options) { return paths_for(options, PathUse::output); }
std::vector<NamedPath> input_paths(const RunOptions& options) { return paths_for(options, PathUse::input); }

}  // namespace pc98run
