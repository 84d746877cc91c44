// The options of machine time (the CPU profile, a memory manager, the
// interrupts) and of the program's keyboard and streams.
#include <strings.h>

#include "pc98run/option_table.h"
#include "sim/clock.h"
#include "sim/cpu_profile.h"

namespace pc98run {

namespace {

// The options of machine time: their own parser says what is wrong.
std::string timing_value(const char* option, const std::string& value,
                         std::string (*take)(TimingOptions&, std::string_view), TimingOptions& timing) {
    // `take` stores the value in `timing` or returns why it can't; the text it returns, not the
    // state of `timing`, decides what happens next.
    const std::string why = take(timing, value);
    // An empty reason means the value was accepted. Otherwise the reason lands in the brackets of
    // the message: "bad value for --irq-at: 'x' (reason)".
    return why.empty() ? "" : bad_value(option, value, why);
}

// "BRWPAGE.COM": a program's name where keys were meant.
bool looks_like_a_program(const std::string& value) {
    // A view of a literal, so com.data() ends in a NUL, which strcasecmp below needs.
    constexpr std::string_view com = ".com";
    // The size test comes first, so the pointer to the last four characters can't fall before the
    // start of the value. "BRWPAGE.COM" has 11 characters and is compared from offset 7; ".com"
    // alone has nothing before the suffix and counts as keys.
    return value.size() > com.size() && strcasecmp(value.c_str() + value.size() - com.size(), com.data()) == 0;
}

// --keys and --type-ahead: C escapes decoded, the keys after any given before.
std::string add_keys(const char* option, const std::string& value, std::string& keys) {
    std::string why;
    // Tests below ask whether a result exists, not whether it has characters: an empty value
    // decodes to an empty string, is accepted and adds nothing.
    const std::optional<std::string> decoded = decode_keys(value, &why);
    if (!decoded) return bad_value(option, value, why);
    // Appended only once the whole value has decoded, so a bad escape leaves the earlier keys as
    // they were. "--keys ab --keys '\r'" gives the three bytes a, b and CR.
    keys += *decoded;
    return "";
}

}  // namespace

// A row's `apply` is a plain function pointer, so these lambdas capture nothing and reach the
// options only through the ParseState they are handed.
const std::vector<OptionRow>& time_options() {
    // Built at the first call, not at program start, because the help texts are put together from
    // values of the simulator. The rows then live until exit, so the reference returned stays
    // good.
    static const std::vector<OptionRow> rows = {
        {"--cpu", nullptr, "NAME",
         "a real PC-9821's time for each instruction, card access\n"
         "and wait-port write, and its CPU's instructions (see\n"
         "--list-cpus); default \"" +
             std::string(sim::ideal_cpu_profile().name) +
             "\": only wait-port writes\n"
             "take time, on a 386",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             return timing_value("--cpu", value, take_cpu, s.line.options.timing);
         }},
        {"--v86", nullptr, nullptr,
         "DOS under a memory manager (virtual-8086 mode): a slower\n"
         "wait port, slower IN and OUT",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             // The row's value name is null, so the parser hands over an empty string, and giving
             // the option twice changes nothing.
             s.line.options.timing.v86 = true;
             return "";
         }},
        {"--irq-load", nullptr, "PERIOD:LENGTH",
         "a resident driver's interrupt takes the CPU for LENGTH\n"
         "every PERIOD, between two instructions (10ms:200us;\n"
         "units ns, us, ms, s), repeatable; PERIOD " +
             duration_range(sim::interrupt_period_min_ns, sim::interrupt_period_max_ns) + ",\nLENGTH " +
             duration_range(sim::interrupt_length_min_ns, sim::interrupt_length_max_ns) +
             " and shorter; all loads together at\nmost " +
             std::to_string(sim::interrupt_share_max * 100 / sim::interrupt_share_whole) + "% of the CPU",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             // This judges one PERIOD:LENGTH by itself. What the loads amount to together is known
             // only after the last option, so check_together in options.cpp tests that.
             return timing_value("--irq-load", value, take_irq_load, s.line.options.timing);
         }},
        {"--irq-at", nullptr, "TIME:LENGTH",
         "one interrupt of LENGTH at TIME, repeatable; TIME 0 to\n" + whole_duration(longest_duration_ns) +
             ", LENGTH " + duration_range(sim::interrupt_length_min_ns, sim::interrupt_length_max_ns),
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             return timing_value("--irq-at", value, take_irq_at, s.line.options.timing);
         }},
    };
    return rows;
}

const std::vector<OptionRow>& stream_options() {
    static const std::vector<OptionRow> rows = {
        {"--keys", nullptr, "KEYS",
         "keys pressed one at a time, each when the program next\n"
         "waits for a key; C escapes \\r \\n \\e \\t \\\\ \\xHH. When\n"
         "they run out: the terminal if standard input is one,\n"
         "else the run breaks off. Without --keys, a standard\n"
         "input that is no terminal gives the keys, its bytes in\n"
         "order, as DOS reads a redirected handle 0",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             // The parser takes the word after --keys as its value whatever it looks like, so
             // "--keys BRWPAGE.COM" would swallow the program and type its name as keys. The test
             // comes before decoding, on the value as it was given.
             if (looks_like_a_program(value))
                 return "the value of --keys, " + value +
                        ", looks like a program: give the keys first (--keys '\\r\\r' " + value + " ...)";
             return add_keys("--keys", value, s.line.options.keys);
         }},
        {"--type-ahead", nullptr, "KEYS", "keys already in the type-ahead buffer (0Ch discards them)", nullptr,
         PathUse::none,
         [](ParseState& s, const std::string& value) {
             // A string of its own, so --keys and --type-ahead may be mixed in any order and each
             // keeps the order of its own values.
             return add_keys("--type-ahead", value, s.line.options.type_ahead);
         }},
        {"--stdout", nullptr, "FILE", "the guest's standard output, raw bytes, into FILE", &RunOptions::stdout_file,
         PathUse::output},
        {"--stderr", nullptr, "FILE", "the guest's standard error, raw bytes, into FILE", &RunOptions::stderr_file,
         PathUse::output},
        {"--raw", nullptr, nullptr, "no Shift-JIS to UTF-8 conversion on the host's streams", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.raw = true;
             return "";
         }},
    };
    return rows;
}

}  // namespace pc98run
