// Short runs of the .COM files, with the socket's waveform: every set-up,
// hold, pulse and read access the timing report gives is what the waveform
// shows at the chip's pins, measured here apart from the models; and one
// interrupt in a command byte's gap of a page write loses the page exactly
// when the gap passes the byte-load window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "pc98run/chip_placement.h"
#include "pc98run/machine_setup.h"
#include "pc98run/options.h"
#include "pc98run/run_com.h"
#include "sim/socket.h"
#include "sim/waveform.h"
#include "tests/support/files.h"
#include "tests/support/vcd_reader.h"

#ifndef PC98_DOS_DIR
#error "PC98_DOS_DIR (the build's folder of .COM files) must be defined"
#endif

namespace {

using sim::TimeNs;
// Times here are whole nanoseconds, so this is one microsecond.
constexpr TimeNs us = 1'000;
// The largest value is the start for every minimum below: the first measurement replaces it, and
// one that was never made stays there and cannot equal a reported time.
constexpr TimeNs never = UINT64_MAX;

// Owns the machine after the run. The chip pointer leads into that machine's socket, so it is good
// only as long as this object keeps the machine.
struct PinRun {
    std::unique_ptr<sim::Machine> machine;
    sim::ChipModel* chip = nullptr;
    std::string vcd;
    int exit_code = -1;

    // The tightest value the model saw of the limit named so: the shortest,
    // or with `longest` the longest.
    TimeNs seen(const std::string& name, const std::string& what, bool longest = false) const {
        for (const sim::TimingRecord::Seen& s : chip->report().timing.seen()) {
            // Both texts must match, because one name can cover several limits: tPW stands for the
            // programming pulse and for the top-up pulse.
            if (s.limit->name == name && s.limit->what == what) return longest ? s.longest_ns : s.shortest_ns;
        }
        // Fails the test without ending it, so a missing limit is named here and the 0 returned
        // merely fails the caller's comparison as well.
        ADD_FAILURE() << "the report has no " << name << " " << what;
        return 0;
    }
    uint64_t design_given(const std::string& name, const std::string& what) const {
        for (const sim::TimingRecord::Seen& s : chip->report().timing.seen()) {
            if (s.limit->name == name && s.limit->what == what) return s.design_given;
        }
        // Unlike seen(), a limit that is not in the report counts as zero notes and is no failure.
        return 0;
    }
};

class Pins : public testing::Test {
protected:
    // Runs a program in this process through pc98run's own option parser and machine set-up, so
    // that the chip model can be questioned afterwards. Each call overwrites IMAGE.BIN, and a
    // fresh machine is built each time.
    PinRun run(const std::string& program, const std::string& image, std::vector<std::string> options) {
        testing_support::write_bytes(folder_ / "IMAGE.BIN", image);
        const std::string com = std::string(PC98_DOS_DIR) + "/" + program;
        // The program and its argument go after all options, since what follows the program
        // belongs to it.
        options.insert(options.end(), {"--drive", folder_.string(), com, "IMAGE.BIN"});
        const pc98run::CommandLine line = pc98run::parse_command_line(options);
        EXPECT_EQ(line.error, "");
        PinRun r;
        r.machine = pc98run::build_machine(line.options);
        sim::Socket& socket = pc98run::chip_socket(*r.machine, line.options);
        std::ostringstream vcd;
        {
            // The inner block ends the waveform before the text is taken from the stream below, so
            // whatever it writes on closing is included.
            sim::Waveform waveform(vcd, *r.machine, socket);
            const pc98run::ComRunResult result =
                pc98run::run_com(*r.machine, pc98run::read_file_bytes(com), line.options.args, {});
            EXPECT_EQ(result.error, "");
            r.exit_code = result.exit_code;
        }
        r.chip = &socket.chip();
        r.vcd = vcd.str();
        return r;
    }

    // Must stay declared before folder_, which refers into it: members are initialised in the
    // order of declaration.
    const testing_support::TempFolder scratch_;
    const std::filesystem::path& folder_ = scratch_.path();
};

// The socket's pins at each time something changed, with when each input
// last took its present level.
struct PinState {
    TimeNs time;
    std::string address, card_data, chip_data, ce_n, oe_n, we_n;
    TimeNs address_since, card_data_since, ce_low_since, oe_low_since, oe_high_since;
    // The write condition for both chip kinds: a programming pulse on an EPROM, a byte load on a
    // flash. A level still unknown does not count as a strobe.
    bool strobe() const { return ce_n == "0" && we_n == "0" && oe_n == "1"; }
};

// Turns the separate change lists of six signals into one sequence of complete pin states. The map
// sorts by time and joins changes of the same instant, so two pins moved by one word appear in one
// state, with no false step between them.
std::vector<PinState> pin_states(const std::string& text) {
    const test::VcdReader vcd(text);
    // The order is shared with the field table and the index tests below: 0 is the address, 1 the
    // card's data, 3 CE# and 4 OE#. A signal moved here must move there too.
    const char* names[] = {"socket.A", "socket.D_card", "socket.D_chip", "socket.CE_n", "socket.OE_n", "socket.WE_n"};
    std::map<TimeNs, std::vector<std::pair<int, std::string>>> at;
    for (int s = 0; s < 6; ++s) {
        for (const test::VcdReader::Change& c : vcd.changes(names[s])) at[c.time].push_back({s, c.value});
    }
    std::vector<PinState> states;
    // No signal has the value "?", so the first value of each counts as a change and sets its
    // time.
    PinState p{0, "?", "?", "?", "?", "?", "?", 0, 0, 0, 0, 0};
    for (const auto& [time, changes] : at) {
        p.time = time;
        for (const auto& [s, value] : changes) {
            std::string* field[] = {&p.address, &p.card_data, &p.chip_data, &p.ce_n, &p.oe_n, &p.we_n};
            // A value written again is no change; without this test it would restart the set-up
            // times.
            if (*field[s] == value) continue;
            *field[s] = value;
            if (s == 0) p.address_since = time;
            if (s == 1) p.card_data_since = time;
            if (s == 3 && value == "0") p.ce_low_since = time;
            // Any level other than "0" counts as high here.
            if (s == 4) (value == "0" ? p.oe_low_since : p.oe_high_since) = time;
        }
        states.push_back(p);
    }
    return states;
}

// What the waveform shows of an EPROM's programming: the shortest of each.
struct Programming {
    // A minimum left at its start means that the waveform never showed that interval.
    TimeNs address_set_up = never, data_set_up = never, oe_set_up = never, ce_set_up = never;
    TimeNs first_pulse = never, first_pulse_longest = 0, top_up = never, top_up_longest = 0, gap = never;
    TimeNs data_hold = never;
    size_t pulses = 0;
};

// Walks the states once and measures each strobe. byte_open holds from the end of a pulse until
// OE# falls, CE# rises or the address changes; a pulse that starts while it holds is a top-up of
// the same byte, any other is a first pulse.
Programming programming_in(const std::vector<PinState>& states) {
    Programming m;
    bool in_pulse = false, byte_open = false;
    TimeNs start = 0, last_end = 0;
    std::string byte_address;
    TimeNs held_since = never;  // the last pulse's end, the data unchanged since
    for (size_t i = 0; i < states.size(); ++i) {
        const PinState& p = states[i];
        const PinState* before = i ? &states[i - 1] : nullptr;
        // Hold runs from the end of the last pulse to the first change of the card's data. It is
        // then switched off, so that later changes are not measured against the same pulse.
        if (held_since != never && before && p.card_data != before->card_data) {
            m.data_hold = std::min(m.data_hold, p.time - held_since);
            held_since = never;
        }
        // A read or a deselected chip ends the byte, so the next pulse counts as a first one even
        // at the same address.
        if (before && ((before->oe_n == "1" && p.oe_n == "0") || (before->ce_n == "0" && p.ce_n == "1")))
            byte_open = false;
        if (in_pulse && !p.strobe()) {
            in_pulse = false;
            const TimeNs length = p.time - start;
            if (byte_open) {
                m.top_up = std::min(m.top_up, length);
                m.top_up_longest = std::max(m.top_up_longest, length);
            } else {
                m.first_pulse = std::min(m.first_pulse, length);
                m.first_pulse_longest = std::max(m.first_pulse_longest, length);
            }
            // Set only after the pulse was sorted above, because the flag must still tell what
            // came before this pulse.
            byte_open = true;
            last_end = p.time;
            held_since = p.time;
        }
        if (!in_pulse && p.strobe()) {
            in_pulse = true;
            ++m.pulses;
            // Must come before the gap is taken: the time between pulses at two addresses is no
            // gap within a byte.
            if (byte_open && p.address != byte_address) byte_open = false;
            if (byte_open) m.gap = std::min(m.gap, p.time - last_end);
            byte_address = p.address;
            start = p.time;
            // Each set-up is the time since that input last changed: an address stable from 1000
            // ns and a pulse at 3000 ns give 2000 ns. Only the shortest over all pulses is kept,
            // as in the report.
            m.address_set_up = std::min(m.address_set_up, p.time - p.address_since);
            m.data_set_up = std::min(m.data_set_up, p.time - p.card_data_since);
            m.oe_set_up = std::min(m.oe_set_up, p.time - p.oe_high_since);
            m.ce_set_up = std::min(m.ce_set_up, p.time - p.ce_low_since);
        }
    }
    return m;
}

std::string pin_image(size_t bytes) {
    std::string s(bytes, '\0');
    // Gives 5Ah, 7Fh, A4h, C9h and so on. The first FFh would come at index 129, so in the images
    // of 4 and 128 bytes used here no byte looks erased and every one has to be programmed.
    for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>(i * 37 + 0x5A);
    return s;
}

struct SetUpCase {
    const char* program;
    const char* cpu;
    bool data_with_oe;  // the data reach the chip only with the word that raises OE#
};

TEST_F(Pins, each_set_up_of_the_programming_cycles_is_what_the_waveform_shows) {
    const SetUpCase cases[] = {
        {"EPROG64.COM", "486-25", true},   {"EPROG64.COM", "pentium-133", true},
        {"BRW1000.COM", "486-25", true},   {"BRW1000.COM", "pentium-133", true},
        {"EPROG256.COM", "486-25", false}, {"EPROG256.COM", "pentium-133", false},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.cpu);
        // Four bytes are enough, since every byte goes through the same cycle, and they keep the
        // waveform short.
        const PinRun r = run(c.program, pin_image(4), {"--keys", "\\r\\r", "--cpu", c.cpu});
        ASSERT_EQ(r.exit_code, 0);
        const Programming m = programming_in(pin_states(r.vcd));
        // Exact equality is meant: model and waveform count the same nanoseconds, so any
        // difference is a fault in one of them.
        EXPECT_EQ(r.seen("tDS", "data set-up before the pulse"), m.data_set_up);
        EXPECT_EQ(r.seen("tAS", "address set-up before the pulse"), m.address_set_up);
        EXPECT_EQ(r.seen("tOES", "OE# inactive before the pulse"), m.oe_set_up);
        if (c.data_with_oe) {
            // One word both raises OE# and brings the data, so the two set-ups start together,
            // while the address was already there.
            EXPECT_EQ(m.data_set_up, m.oe_set_up);
            EXPECT_LT(m.data_set_up, m.address_set_up);
            EXPECT_LT(m.data_set_up, 2 * us) << "under the datasheets' 2 us on these profiles";
            EXPECT_GT(r.design_given("tDS", "data set-up before the pulse"), 0u) << "and noted";
            EXPECT_EQ(r.seen("tCES", "CE# active before the pulse"), m.ce_set_up);
        } else {
            EXPECT_EQ(m.data_set_up, m.address_set_up) << "the 27C256's cycle sets both with one word";
        }
    }
}

TEST_F(Pins, each_pulse_kind_and_interval_of_an_eprom_byte_is_judged_as_the_waveform_shows_it) {
    for (const char* cpu : {"486-25", "pentium-133"}) {
        SCOPED_TRACE(cpu);
        const PinRun r = run("EPROG64.COM", pin_image(4), {"--keys", "\\r\\r", "--cpu", cpu, "--v86"});
        ASSERT_EQ(r.exit_code, 0);
        const Programming m = programming_in(pin_states(r.vcd));
        // Three pulses for each of the four bytes of the image. A retry or a skipped byte would
        // change the count.
        EXPECT_EQ(m.pulses, 12u) << "a long pulse and two top-ups a byte";
        struct Row {
            const char* name;
            const char* what;
            bool longest;
            TimeNs from_waveform;
        };
        // First pulses and top-ups are checked at both ends, shortest and longest, so a model that
        // filed a pulse under the wrong kind would not pass.
        const Row rows[] = {
            {"tPW", "programming pulse", false, m.first_pulse},
            {"tPW", "programming pulse", true, m.first_pulse_longest},
            {"tPW", "top-up pulse", false, m.top_up},
            {"tPW", "top-up pulse", true, m.top_up_longest},
            {"gap", "PGM# high between a byte's pulses", false, m.gap},
            {"tDH", "data hold after the pulse", false, m.data_hold},
        };
        for (const Row& row : rows) {
            EXPECT_EQ(r.seen(row.name, row.what, row.longest), row.from_waveform) << row.what;
        }
        // These bounds show that the sorting by byte_open truly parted long pulses from short
        // ones.
        EXPECT_GT(m.first_pulse, 1'000 * us);
        EXPECT_LT(m.top_up_longest, 5 * us);
        // Two top-ups for each of four bytes.
        EXPECT_EQ(r.design_given("tPW", "top-up pulse"), 8u) << "every top-up noted as under tPW";
        EXPECT_TRUE(r.chip->report().warnings.empty()) << testing::PrintToString(r.chip->report().warnings.texts());
    }
}

// Each sample of the data lines: the time from the address (or CE#) and
// from OE# to it, the shortest of each.
TEST_F(Pins, a_flash_read_on_a_fast_profile_has_the_access_times_the_waveform_shows) {
    struct Case {
        const char* program;
        const char* address_limit;
    };
    // The two flash models name the same address access differently, so the name comes with the
    // program.
    for (const Case& c : {Case{"BRWPAGE.COM", "tACC"}, Case{"BRWBYTE.COM", "tAA"}}) {
        SCOPED_TRACE(c.program);
        const PinRun r = run(c.program, pin_image(128), {"--keys", "\\r\\r\\r", "--cpu", "pentium-133"});
        ASSERT_EQ(r.exit_code, 0);
        TimeNs from_address = never, from_oe = never;
        size_t samples = 0;
        const std::vector<PinState> states = pin_states(r.vcd);
        for (size_t i = 1; i < states.size(); ++i) {
            const PinState& p = states[i];
            // A sample is the step from undriven data to a value. Starting at index 1 gives each
            // state one before it to compare with.
            if (states[i - 1].chip_data != "x" || p.chip_data == "x") continue;
            ++samples;
            // Access counts from the later of address and CE#: an address at 1000 ns, CE# low at
            // 1200 ns and data at 1600 ns give 400 ns, not 600.
            from_address = std::min(from_address, p.time - std::max(p.address_since, p.ce_low_since));
            from_oe = std::min(from_oe, p.time - p.oe_low_since);
        }
        // Blank check and verify read 128 bytes each, which makes 256; the ID reads push the count
        // over it.
        EXPECT_GT(samples, 256u) << "the ID, the blank check and the verify";
        EXPECT_EQ(r.seen(c.address_limit, "read access"), from_address);
        EXPECT_EQ(r.seen("tOE", "output enable access"), from_oe);
        EXPECT_TRUE(r.chip->report().warnings.empty()) << testing::PrintToString(r.chip->report().warnings.texts());
    }
}

// The page write's strobes in the waveform: the last AAh at 5555h followed by
// 55h at 2AAAh; the rising edge of the byte before the gap and the gap.
struct Gap {
    TimeNs rise;
    TimeNs length;
};

// Lists the strobes with both edges, then finds the command sequence by its three data bytes in a
// row. A later match replaces an earlier one. The result holds two gaps, or none if the sequence
// never appears, so callers must check the size.
std::vector<Gap> command_gaps(const std::vector<PinState>& states) {
    struct Strobe {
        TimeNs fall, rise;
        uint64_t address, data;
    };
    std::vector<Strobe> strobes;
    for (size_t i = 1; i < states.size(); ++i) {
        const PinState& p = states[i];
        if (p.strobe() && !states[i - 1].strobe())
            strobes.push_back({p.time, 0, test::vcd_number(p.address), test::vcd_number(p.card_data)});
        // The rising edge is not known when the strobe is recorded, so it is filled in when the
        // strobe ends.
        if (!p.strobe() && states[i - 1].strobe()) strobes.back().rise = p.time;
    }
    std::vector<Gap> gaps;
    for (size_t i = 2; i < strobes.size(); ++i) {
        if (strobes[i - 2].data == 0xAA && strobes[i - 1].data == 0x55 && strobes[i].data == 0xA0) {
            gaps = {{strobes[i - 2].rise, strobes[i - 1].fall - strobes[i - 2].rise},
                    {strobes[i - 1].rise, strobes[i].fall - strobes[i - 1].rise}};
        }
    }
    return gaps;
}

TEST_F(Pins, one_interrupt_stretching_a_command_byte_gap_past_the_window_loses_the_page) {
    const std::string page = pin_image(128);
    const std::vector<std::string> machine = {"--keys", "\\r\\r\\r", "--cpu", "486-25", "--v86"};
    // A run without interrupts shows where the gaps lie. The runs below repeat it exactly up to
    // the interrupt, so the times measured here can be used to place it.
    const PinRun plain = run("BRWPAGE.COM", page, machine);
    ASSERT_EQ(plain.exit_code, 0);
    const std::vector<Gap> gaps = command_gaps(pin_states(plain.vcd));
    ASSERT_EQ(gaps.size(), 2u);
    for (size_t g = 0; g < gaps.size(); ++g) {
        SCOPED_TRACE(g == 0 ? "AAh->55h" : "55h->A0h");
        // The two sides of the limit, one nanosecond apart.
        for (const TimeNs extra : {TimeNs{0}, TimeNs{1}}) {
            // The interrupt fills what the gap lacks: a gap of 2000 ns gets 148000 ns and becomes
            // 150 us, or 148001 ns and misses the window.
            const TimeNs length = 150 * us - gaps[g].length + extra;
            std::vector<std::string> options = machine;
            options.insert(options.end(),
                           {"--irq-at", std::to_string(gaps[g].rise + 1) + "ns:" + std::to_string(length) + "ns"});
            const PinRun r = run("BRWPAGE.COM", page, options);
            EXPECT_EQ(r.exit_code, extra ? 2 : 0) << "2: the verification listed differences";
            const sim::ChipArray& contents = r.chip->contents();
            // Only the page's 128 bytes are compared. The cast matters because char may be signed,
            // and A4h would then differ from itself.
            const bool holds = std::equal(page.begin(), page.end(), contents.begin(),
                                          [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
            // The window is a maximum, so the longest value seen is the one that counts.
            EXPECT_EQ(r.seen("tBLC", "byte load cycle", true), 150 * us + extra);
            if (extra == 0) {
                EXPECT_TRUE(holds) << "a gap of exactly 150 us is in time";
                EXPECT_TRUE(r.chip->report().warnings.empty());
            } else {
                EXPECT_FALSE(holds);
                // The image starts with 5Ah, so FFh here means that the byte stayed erased.
                EXPECT_EQ(contents[0], 0xFF) << "no byte of the page loaded";
                EXPECT_EQ(r.chip->report().warnings.count("tBLC"), 1u)
                    << testing::PrintToString(r.chip->report().warnings.texts());
            }
        }
    }
}

}  // namespace
