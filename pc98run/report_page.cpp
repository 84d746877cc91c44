/*
 * Builds the report page as one string, section by section, from a filled ReportContent.
 * report_html writes the head, the verdict and the facts, then appends what the section functions
 * return; each of these opens and closes its own section element. The pictures come from the SVG
 * functions and are put in as they are, while free text goes through escaped() first. The class
 * names written in the markup have to agree with the rules in page_style. Nothing here measures or
 * sorts: margins are shown in the order given, so margins_in_order has to be applied beforehand.
 */
#include "pc98run/report_page.h"

#include <stdio.h>

#include <algorithm>

#include "pc98run/harm_warnings.h"
#include "pc98run/report_svg.h"

namespace pc98run {

namespace {

constexpr int bar_width_px = 260;
constexpr int bar_height_px = 16;
// With a bound of 100 ns and a worst of 120 ns the full width stands for 138 ns, so the bound lies
// at pixel 188 and the worst at 226 of 260.
constexpr double bar_headroom = 1.15;  // the larger of bound and worst ends this far in
// A zoomed strip around the first warned cycle: this many times the
// longer of the cycle and the interrupt before and after it.
constexpr sim::TimeNs zoom_lengths = 3;

// No script, nothing fetched: the policy forbids all but the inline styles.
constexpr const char* page_head = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

// page_head leaves the head element open so that the title can go between the two strings; this
// one closes the head and opens the body. The state classes here are the words state_class
// returns, and a renamed one would lose its colour.
constexpr const char* page_style = R"(<style>
body { font: 14px/1.4 sans-serif; margin: 24px; color: #222; max-width: 1000px; }
h1 { font-size: 20px; margin: 0 0 12px; }
h2 { font-size: 16px; margin: 24px 0 8px; border-bottom: 1px solid #ccc; }
h3 { font-size: 14px; margin: 16px 0 4px; }
section { break-inside: avoid; }
.verdict { padding: 8px 12px; border-left: 6px solid #3a9a4a; background: #eef7ef; font-family: monospace; }
.verdict.trouble { border-color: #d62728; background: #fbeeee; }
.verdict p, .warnings p { margin: 2px 0; }
table { border-collapse: collapse; }
td, th { padding: 2px 8px; text-align: left; vertical-align: middle; }
th { background: #f0f0f0; }
tr.missed td { color: #b00; font-weight: bold; }
.warn { color: #b00; } .note { color: #555; }
.mono { font-family: monospace; }
.chipmap .as_wanted, .swatch.as_wanted { fill: #3a9a4a; background: #3a9a4a; }
.chipmap .not_reached, .swatch.not_reached { fill: #b8b8b8; background: #b8b8b8; }
.chipmap .erased, .swatch.erased { fill: #f5d54a; background: #f5d54a; }
.chipmap .differs, .swatch.differs { fill: #d62728; background: #d62728; }
.chipmap .chipend { stroke: #000; stroke-dasharray: 4 2; }
.chipmap .ring { fill: none; stroke: #000; stroke-width: 1.5px; vector-effect: non-scaling-stroke; }
.swatch { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: middle; }
.mapbox { display: flex; gap: 24px; align-items: flex-start; flex-wrap: wrap; }
svg text { font: 11px sans-serif; fill: #222; }
svg.cycle, svg.strip, svg.chipmap { max-width: 100%; height: auto; }
svg .axis { fill: #555; }
.cycle .sig { stroke: #1f4e9a; stroke-width: 1.5; }
.cycle .bus { fill: #dce8f8; stroke: #1f4e9a; }
.cycle .x { fill: #ddd; stroke: #888; }
.cycle .z { stroke: #999; stroke-dasharray: 3 2; }
.cycle .tick, .strip .tick { stroke: #555; }
.cycle .rowline { stroke: #eee; }
.cycle .measured { stroke: #c60; stroke-dasharray: 2 2; }
.cycle .limit { stroke: #c60; stroke-width: 3; }
.cycle .limtext { fill: #c60; }
.bar .track { fill: #eee; } .bar .met { fill: #3a9a4a; } .bar .missed { fill: #d62728; }
.bar .design { fill: #e8a33a; } .bar .bound { fill: #000; } .bar .worst { fill: #1f4e9a; }
.strip .writing rect { fill: #1f4e9a; } .strip .warned rect { fill: #d62728; }
.strip .interrupts rect { fill: #e8a33a; }
@media print { body { margin: 0; } h2 { break-after: avoid; } }
</style>
</head>
<body>
)";

// The text is escaped but `cls` is not, so pass only literals as the class. A null `cls` leaves
// the attribute out.
std::string html_paragraph(const std::string& text, const char* cls = nullptr) {
    return std::string("<p") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + escaped(text) + "</p>\n";
}

std::string byte_hex(uint8_t value) {
    char text[8];
    snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

// A limit the programs miss by design has a negative spare too, but does not count as missed: it
// gets the amber bar and no red row.
bool missed(const sim::TimingRecord::Margin& m) { return m.spare_ns < 0 && !m.design_given; }

// Draws the stretch between bound and worst, whichever is larger, so the same code serves minimum
// and maximum limits. Only the colour tells whether the worst lies on the good side.
std::string margin_bar(const sim::TimingRecord::Margin& m) {
    // Each bar has its own scale, so lengths cannot be compared between rows.
    const double top = static_cast<double>(std::max(m.bound_ns, m.worst_ns)) * bar_headroom;
    auto x = [&](sim::TimeNs t) { return static_cast<int>(static_cast<double>(t) / top * bar_width_px); };
    const int a = std::min(x(m.bound_ns), x(m.worst_ns)), b = std::max(x(m.bound_ns), x(m.worst_ns));
    const char* cls = missed(m) ? "missed" : m.design_given ? "design" : "met";
    char svg[768];
    // snprintf cuts the text at the buffer's size, which would leave the SVG unclosed: check the
    // room when adding an element. The stretch is at least 1 pixel wide, so a limit met exactly
    // still shows its colour, and the 2-pixel bound mark is kept from starting left of 0.
    snprintf(svg, sizeof svg,
             "<svg class=\"bar\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">"
             "<rect class=\"track\" x=\"0\" y=\"4\" width=\"%d\" height=\"8\"/>"
             "<rect class=\"%s\" x=\"%d\" y=\"4\" width=\"%d\" height=\"8\"/>"
             "<rect class=\"bound\" x=\"%d\" y=\"0\" width=\"2\" height=\"%d\"/>"
             "<circle class=\"worst\" cx=\"%d\" cy=\"8\" r=\"3\"/></svg>",
             bar_width_px, bar_height_px, bar_width_px, cls, a, std::max(1, b - a), std::max(0, x(m.bound_ns) - 1),
             bar_height_px, x(m.worst_ns));
    return svg;
}

std::string warnings_section(const ReportContent& c) {
    std::string html = "<section><h2>Warnings and notes</h2>\n<div class=\"warnings\">\n";
    if (c.harm_warnings.empty() && c.warning_counts.empty() && c.notes.empty()) html += html_paragraph("none");
    for (const std::string& w : c.harm_warnings) html += html_paragraph("warning: " + w, "warn");
    // The counts cover all warnings of a kind, while the kept texts may be fewer. Each kind
    // therefore searches the kept list for its own texts and states the rest as a number.
    for (const auto& [kind, count] : c.warning_counts) {
        html += "<h3 class=\"warn\">" + escaped(kind) + ": " + std::to_string(count) + "</h3>\n";
        uint64_t shown = 0;
        for (const sim::ChipWarnings::Kept& k : c.warnings_kept) {
            if (k.kind != kind) continue;
            html += html_paragraph("warning: " + k.text, "warn mono");
            ++shown;
        }
        // With 40 counted and 8 shown this says 32 more. The comparison also keeps the unsigned
        // subtraction from wrapping.
        if (count > shown) html += html_paragraph("and " + std::to_string(count - shown) + " more like it", "warn");
    }
    for (const std::string& n : c.notes) html += html_paragraph("note: " + n, "note");
    return html + "</div></section>\n";
}

std::string map_section(const ChipMap& map) {
    std::string html = "<section><h2>Chip map</h2>\n<p>" + std::to_string(map.addresses) + " addresses, " +
                       (map.bytes_per_cell == 1 ? std::string("one cell a byte")
                                                : "one cell every " + std::to_string(map.bytes_per_cell) +
                                                      " bytes, coloured by its worst byte") +
                       ", 256 cells a row; the chip has " + std::to_string(map.chip_bytes) + " bytes" +
                       (map.addresses > map.chip_bytes ? ", and the addresses past its end wrap onto it" : "") +
                       ".</p>\n<div class=\"mapbox\"><div>" + map_svg(map) + "</div><div>\n<table class=\"legend\">\n";
    // The legend's order is its own, not the enum's. Each count is looked up by the state's value,
    // so state_counts must have an entry for each of the four, as chip_map gives it.
    for (CellState s : {CellState::as_wanted, CellState::differs, CellState::erased, CellState::not_reached}) {
        html += "<tr><td><span class=\"swatch " + std::string(state_class(s)) + "\"></span>" + state_name(s) +
                "</td><td>" + std::to_string(map.state_counts[static_cast<size_t>(s)]) + " bytes</td></tr>\n";
    }
    html += "</table>\n";
    if (!map.first_differences.empty()) {
        html +=
            "<h3>First differences</h3>\n<table class=\"differences mono\"><tr><th>address</th><th>chip</th>"
            "<th>file</th><th>bits</th></tr>\n";
        // The last column is the exclusive or of the two bytes: chip FBh against file FFh gives
        // 04h, the bit that is wrong.
        for (const MapDifference& d : map.first_differences) {
            html += "<tr><td>" + hex_address(d.address) + "</td><td>" + byte_hex(d.chip) + "</td><td>" +
                    byte_hex(d.file) + "</td><td>" + byte_hex(static_cast<uint8_t>(d.chip ^ d.file)) + "</td></tr>\n";
        }
        html += "</table>\n";
        // Equal masks mean that each difference had exactly the same bits. Differences of 04h and
        // 04h give the hint; 04h and 05h give 04h always but 05h in all, and no hint. The masks
        // cover all differences, not just those listed.
        if (map.bits_always_differing != 0 && map.bits_always_differing == map.bits_differing)
            html += html_paragraph("every difference is in the bits " + byte_hex(map.bits_differing) +
                                   ": a data line or a bit of the chip stuck?");
    }
    return html + "</div></div></section>\n";
}

std::string margins_section(const std::vector<sim::TimingRecord::Margin>& margins) {
    std::string html = "<section><h2>Timing margins</h2>\n";
    // Returns early with the section closed, so that no empty table is shown.
    if (margins.empty()) return html + html_paragraph("no timing limit exercised") + "</section>\n";
    html +=
        "<p>Each datasheet limit the run exercised: the bar runs from the limit (black) to the tightest value "
        "seen (blue), green where it was met, red where missed, amber where the programs miss the datasheet "
        "figure by design.</p>\n<table class=\"margins\"><tr><th>limit</th><th>what</th><th>bound</th>"
        "<th>tightest</th><th>spare</th><th>checks</th><th></th></tr>\n";
    for (const sim::TimingRecord::Margin& m : margins) {
        // `limit` is dereferenced unchecked, so each margin must point to its limit. The
        // comparison signs further on are written as entities because that piece does not pass
        // through escaped().
        html += std::string("<tr") + (missed(m) ? " class=\"missed\"" : "") + "><td>" +
                escaped(std::string(m.limit->name)) + "</td><td>" + escaped(std::string(m.limit->what)) + "</td><td>" +
                (m.is_max ? "&lt;=" : "&gt;=") + sim::format_duration(m.bound_ns) + "</td><td>" +
                sim::format_duration(m.worst_ns) + "</td><td>" + (m.spare_ns >= 0 ? "+" : "") +
                sim::format_signed_duration(m.spare_ns) + (m.design_given ? " (by design)" : "") + "</td><td>" +
                std::to_string(m.checks) + "</td><td>" + margin_bar(m) + "</td></tr>\n";
    }
    return html + "</table></section>\n";
}

std::string cycles_section(const ReportContent& c) {
    std::string html =
        "<section><h2>Bus cycles</h2>\n<p>The first cycle of each kind the program used, at the "
        "socket's pins on the virtual clock. A limit is drawn where the chip measured it: the bar is "
        "the bound, ending at that moment.</p>\n";
    // The limits handed to cycle_svg have to be those of the same recorder, since the bits in each
    // event's `checked` are indexes into that list.
    const CycleFinder& cycles = c.run.cycles();
    if (cycles.firsts().empty()) html += html_paragraph("no bus cycle reached the socket");
    for (const PickedCycle& p : cycles.firsts()) {
        html += "<h3>" + escaped(p.kind) + " at " + sim::format_duration(p.from_ns) + "</h3>\n" +
                cycle_svg(p, c.run.limits(), false);
    }
    // These headings give the cycle's end, where the ones above give its start. The kind already
    // begins with "warning: ", so the heading reads as "first warning: tBLC at" and the time.
    for (const PickedCycle& p : cycles.warning_cycles()) {
        html += "<h3 class=\"warn\">first " + escaped(p.kind) + " at " + sim::format_duration(p.to_ns) + "</h3>\n" +
                cycle_svg(p, c.run.limits(), true);
    }
    return html + "</section>\n";
}

std::string interrupts_section(const ReportContent& c) {
    const std::vector<ActivitySpan>& activity = c.run.cycles().activity();
    const std::vector<InterruptTaken>& interrupts = c.run.interrupts();
    std::string html = "<section><h2>Interrupts</h2>\n<p>" + std::to_string(interrupts.size()) +
                       (interrupts.size() == 1 ? " interrupt" : " interrupts") +
                       " took the CPU away. The whole run: the writing cycles (page loads, byte programs, "
                       "pulses, erase waits; red where a chip warning came) against the interrupts.</p>\n" +
                       strip_svg(activity, interrupts, 0, c.end_ns);
    // Only the first warned span in the activity's order is zoomed; without one, the section ends
    // after the whole run's strip.
    auto warned = std::find_if(activity.begin(), activity.end(), [](const ActivitySpan& s) { return s.warned; });
    if (warned != activity.end()) {
        sim::TimeNs length = warned->to_ns - warned->from_ns;
        for (const InterruptTaken& i : interrupts) {
            // An interrupt counts if it overlaps the span or just touches either end. The longest
            // such one sets the scale, so that an interrupt longer than the cycle still fits in
            // the picture.
            if (i.at_ns + i.length_ns >= warned->from_ns && i.at_ns <= warned->to_ns)
                length = std::max(length, i.length_ns);
        }
        // Held at 0, the run's start. For a cycle from 1000 us to 1150 us and an interrupt of 200
        // us, the length is 200 us and the strip runs from 400 us to 1750 us.
        const sim::TimeNs from = warned->from_ns > zoom_lengths * length ? warned->from_ns - zoom_lengths * length : 0;
        html += "<h3>Around the first " + escaped(std::string(warned->kind)) + " with a warning, at " +
                sim::format_duration(warned->from_ns) + " (the time axis from " + sim::format_duration(from) +
                ")</h3>\n" + strip_svg(activity, interrupts, from, warned->to_ns + zoom_lengths * length);
    }
    return html + "</section>\n";
}

}  // namespace

// Missed limits go first even when one missed by design has less spare: -5 by design, -2 missed
// and +10 come out as -2, -5, +10. The sort is stable, so equal spares keep the order they came
// in.
std::vector<sim::TimingRecord::Margin> margins_in_order(std::vector<sim::TimingRecord::Margin> margins) {
    std::stable_sort(margins.begin(), margins.end(), [](const auto& a, const auto& b) {
        if (missed(a) != missed(b)) return missed(a);
        return a.spare_ns < b.spare_ns;
    });
    return margins;
}

// The title is escaped in both places because it holds the program's arguments. The interrupts
// section appears only when interrupt_load is set, whatever the recorder holds.
std::string report_html(const ReportContent& c) {
    std::string html = page_head;
    html += "<title>pc98run report: " + escaped(c.title) + "</title>\n";
    html += page_style;
    html += "<h1>pc98run report: " + escaped(c.title) + "</h1>\n";
    html += std::string("<section><div class=\"verdict") + (c.trouble ? " trouble" : "") + "\">\n";
    for (const std::string& line : c.verdict) html += html_paragraph(line);
    html += "</div></section>\n<section><h2>The run</h2>\n<table class=\"facts\">\n";
    for (const auto& [name, value] : c.facts)
        html += "<tr><th>" + escaped(name) + "</th><td>" + escaped(value) + "</td></tr>\n";
    html += "</table></section>\n";
    html += warnings_section(c);
    html += map_section(c.map);
    html += margins_section(c.margins);
    html += cycles_section(c);
    if (c.interrupt_load) html += interrupts_section(c);
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace pc98run
