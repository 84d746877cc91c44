/*
 * Builds two SVG pictures as text: one bus cycle as rows of signal levels, and a strip showing
 * when the run was writing or interrupted. Scale turns times into x positions for both, and
 * time_axis puts the ticks beneath them. For a cycle, the time window is fixed first and the
 * measured limits gathered next, since their number sets the picture's height; the events then
 * pass through levels_after, and each stretch of unchanged level becomes one segment. The strip
 * instead marks pixel columns and merges neighbouring ones into rectangles.
 */
#include <stdio.h>

#include <algorithm>
#include <array>
#include <optional>

#include "pc98run/report_svg.h"

namespace pc98run {

namespace {

constexpr int wave_width_px = 960;
constexpr int label_px = 64;  // room for the signals' names
constexpr int row_px = 26;
constexpr int swing_px = 16;  // a signal's height within its row
constexpr int axis_px = 30;
constexpr int limit_row_px = 18;
constexpr int char_px = 7;  // a label is drawn only where it fits
constexpr int max_ticks = 10;
constexpr int strip_row_px = 20;

// Levels are compared whole to find changes, so bits must stay 0 for unknown and released: two
// released levels with different bits would count as a change and split the segment.
struct Level {
    enum Kind : uint8_t { value, unknown, released } kind = released;
    uint32_t bits = 0;
    bool operator==(const Level&) const = default;
};

// A bus row is drawn as a band with its value in hex, the others as a single high or low line;
// hex_digits matters for a bus row alone.
struct Row {
    const char* name;
    bool bus;
    int hex_digits;
};

// In the order drawn.
constexpr Row rows[] = {{"A", true, 5},    {"D card", true, 2}, {"D chip", true, 2},
                        {"CE#", false, 0}, {"OE#", false, 0},   {"WE#", false, 0}};
constexpr size_t row_count = std::size(rows);

// Each signal after each event, as the VCD has it: the card lets go of the
// data lines as SocketLines::card_drives_data says; the chip's are unknown
// from a change with OE# active until the card samples them.
std::array<Level, row_count> levels_after(const PinEvent& e) {
    const sim::SocketLines& l = e.lines;
    Level chip;
    // OE# is tested first, so an inactive OE# shows the chip's lines as released whether or not
    // the card sampled in this event.
    if (l.oe_n)
        chip = {Level::released, 0};
    else if (e.sampled)
        chip = e.chip_out.driven ? Level{Level::value, e.chip_out.value} : Level{Level::released, 0};
    else
        chip = {Level::unknown, 0};
    // The order must be that of rows, since cycle_svg pairs the two by index.
    return {Level{Level::value, l.address},
            l.card_drives_data() ? Level{Level::value, l.data} : Level{Level::released, 0},
            chip,
            Level{Level::value, l.ce_n},
            Level{Level::value, l.oe_n},
            Level{Level::value, l.we_n}};
}

class Scale {
public:
    // The span is at least 1, so that x() never divides by zero, even when both ends are the same
    // time.
    Scale(sim::TimeNs from, sim::TimeNs to, int width) : from_(from), span_(to > from ? to - from : 1), width_(width) {}
    // Times outside the span land on its nearer edge, and callers count on this. From 1000 to 3000
    // ns over 888 px, 2000 gives 64 + 1000 * 888 / 2000 = 508, and 500 gives 64.
    double x(sim::TimeNs t) const {
        const double clipped = static_cast<double>(std::clamp(t, from_, from_ + span_) - from_);
        return label_px + clipped * width_ / static_cast<double>(span_);
    }
    sim::TimeNs from() const { return from_; }
    sim::TimeNs span() const { return span_; }

private:
    sim::TimeNs from_, span_;
    int width_;
};

std::string hex(uint32_t value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// 1, 2 or 5 times a power of ten, the smallest giving at most max_ticks.
sim::TimeNs tick_step(sim::TimeNs span) {
    // The tick at 0 counts too, hence less than max_ticks and not equal to it: a span of 900 ns
    // fails at 50 (18) and passes at 100 (9), which makes ten ticks, 0 to 900.
    for (sim::TimeNs decade = 1;; decade *= 10) {
        for (sim::TimeNs m : {1, 2, 5}) {
            if (span / (m * decade) < max_ticks) return m * decade;
        }
    }
}

// Labels count from the left edge of the picture, not from the start of the run.
std::string time_axis(const Scale& scale, int y) {
    std::string svg;
    const sim::TimeNs step = tick_step(scale.span());
    for (sim::TimeNs t = 0; t <= scale.span(); t += step) {
        const std::string x = number(scale.x(scale.from() + t));
        svg += "<line class=\"tick\" x1=\"" + x + "\" y1=\"" + std::to_string(y) + "\" x2=\"" + x + "\" y2=\"" +
               std::to_string(y + 4) + "\"/><text class=\"axis\" x=\"" + x + "\" y=\"" + std::to_string(y + 15) +
               "\" text-anchor=\"middle\">+" + sim::format_duration(t) + "</text>\n";
    }
    return svg;
}

// `top` is the upper edge of the signal's row; the swing is centred in it, from top + 5 to top +
// 21. The kind is looked at for a bus alone, as the single lines come with a value each time.
void draw_segment(std::string& svg, const Row& row, int top, double x0, double x1, const Level& level) {
    const int high = top + (row_px - swing_px) / 2;
    const int low = high + swing_px;
    const std::string a = number(x0), b = number(x1);
    if (!row.bus) {
        const int y = level.bits ? high : low;
        svg += "<line class=\"sig\" x1=\"" + a + "\" y1=\"" + std::to_string(y) + "\" x2=\"" + b + "\" y2=\"" +
               std::to_string(y) + "\"/>\n";
        return;
    }
    const int middle = (high + low) / 2;
    if (level.kind == Level::released) {
        svg += "<line class=\"z\" x1=\"" + a + "\" y1=\"" + std::to_string(middle) + "\" x2=\"" + b + "\" y2=\"" +
               std::to_string(middle) + "\"/>\n";
        return;
    }
    // The slanted ends take 2 px each but at most half the segment, so a very short one shrinks to
    // a diamond and its corners do not cross.
    const double edge = std::min(2.0, (x1 - x0) / 2);
    const std::string c = number(x0 + edge), d = number(x1 - edge);
    svg += std::string("<polygon class=\"") + (level.kind == Level::unknown ? "x" : "bus") + "\" points=\"" + a + "," +
           std::to_string(middle) + " " + c + "," + std::to_string(high) + " " + d + "," + std::to_string(high) + " " +
           b + "," + std::to_string(middle) + " " + d + "," + std::to_string(low) + " " + c + "," +
           std::to_string(low) + "\"/>\n";
    // One character's width is kept spare: five digits need 42 px, two need 21. A narrower segment
    // goes without its text.
    if (level.kind == Level::value && x1 - x0 >= (row.hex_digits + 1) * char_px) {
        svg += "<text class=\"val\" x=\"" + number((x0 + x1) / 2) + "\" y=\"" + std::to_string(middle + 4) +
               "\" text-anchor=\"middle\">" + hex(level.bits, row.hex_digits) + "</text>\n";
    }
}

void draw_step_edge(std::string& svg, int top, double x) {
    const int high = top + (row_px - swing_px) / 2;
    svg += "<line class=\"sig\" x1=\"" + number(x) + "\" y1=\"" + std::to_string(high) + "\" x2=\"" + number(x) +
           "\" y2=\"" + std::to_string(high + swing_px) + "\"/>\n";
}

// The limit belongs to the caller's list; its address also tells one limit from another when marks
// are gathered.
struct Mark {
    const sim::TimingLimit* limit;
    sim::TimeNs at;
};

// The text can hold < or >, so it has to go through escaped() before it enters the SVG.
std::string bound_text(const sim::TimingLimit& limit) {
    if (limit.has_min() && limit.has_max())
        return sim::format_duration(limit.min_ns) + " to " + sim::format_duration(limit.max_ns);
    return limit.has_max() ? "<=" + sim::format_duration(limit.max_ns) : ">=" + sim::format_duration(limit.min_ns);
}

}  // namespace

std::string cycle_svg(const PickedCycle& cycle, const std::vector<const sim::TimingLimit*>& limits, bool warning) {
    if (cycle.events.empty()) return "";
    // The cycle and a quarter of its length (a microsecond at least) on
    // either side, as far as its events go; the levels before come in at
    // the left edge.
    const sim::TimeNs lead = std::max(sim::ns_per_us, (cycle.to_ns - cycle.from_ns) / 4);
    // A cycle from 10000 to 14000 ns has a lead of 1000, so the picture starts at 9000, or at the
    // first event if that is later. The test before the subtraction keeps the start from going
    // below 0.
    const sim::TimeNs from = std::max(cycle.events.front().at, cycle.from_ns > lead ? cycle.from_ns - lead : 0);
    // The end is never before the cycle's own end, even if the events stop sooner.
    sim::TimeNs to = std::max(cycle.to_ns, std::min(cycle.events.back().at, cycle.to_ns + lead));
    if (to == from) to = from + 1;
    const sim::TimeNs end = to + (to - from) / 20;  // the last values show a little
    const int plot_px = wave_width_px - label_px - 8;
    const Scale scale(from, end, plot_px);

    std::vector<Mark> marks;
    for (const PinEvent& e : cycle.events) {
        if (e.at < from || e.at > end) continue;
        // Bit i of `checked` stands for limits[i], so the order of the list matters; entries from
        // limits_numbered on have no bit here.
        for (size_t i = 0; i < limits.size() && i < limits_numbered; ++i) {
            if (!(e.checked >> i & 1)) continue;
            auto found = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.limit == limits[i]; });
            // A limit gets one mark. Later measurements leave it where it is, except in a
            // warning's cycle, where each moves it on to its own time.
            if (found == marks.end())
                marks.push_back({limits[i], e.at});
            else if (warning)
                found->at = e.at;
        }
    }
    const int signals_px = static_cast<int>(row_count) * row_px;
    const int height = signals_px + axis_px + static_cast<int>(marks.size()) * limit_row_px + 4;
    std::string svg = "<svg class=\"cycle\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(wave_width_px) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(wave_width_px) + " " + std::to_string(height) + "\">\n";
    for (size_t r = 0; r < row_count; ++r) {
        const std::string y = std::to_string(static_cast<int>(r + 1) * row_px);
        svg += "<text class=\"name\" x=\"4\" y=\"" + std::to_string(static_cast<int>(r) * row_px + 17) + "\">" +
               escaped(rows[r].name) + "</text><line class=\"rowline\" x1=\"0\" y1=\"" + y + "\" x2=\"" +
               std::to_string(wave_width_px) + "\" y2=\"" + y + "\"/>\n";
    }
    // Each signal's level from one change of it to the next.
    std::array<std::optional<Level>, row_count> level;
    // An entry means something only once the signal's level is set.
    std::array<sim::TimeNs, row_count> since{};
    auto draw_until = [&](size_t r, sim::TimeNs t) {
        if (level[r])
            draw_segment(svg, rows[r], static_cast<int>(r) * row_px, scale.x(since[r]), scale.x(t), *level[r]);
    };
    // Events before the window are walked too: Scale puts them on the left edge, so the level in
    // force there is known and drawn from that edge.
    for (const PinEvent& e : cycle.events) {
        const std::array<Level, row_count> now = levels_after(e);
        for (size_t r = 0; r < row_count; ++r) {
            if (level[r] && *level[r] == now[r]) continue;
            // The old level is drawn before it and its start are overwritten.
            draw_until(r, e.at);
            if (level[r] && !rows[r].bus) draw_step_edge(svg, static_cast<int>(r) * row_px, scale.x(e.at));
            level[r] = now[r];
            since[r] = e.at;
        }
    }
    // No further change closes the last levels, so they are drawn out to the right edge.
    for (size_t r = 0; r < row_count; ++r) draw_until(r, end);
    svg += time_axis(scale, signals_px + 2);

    int y = signals_px + axis_px;
    for (const Mark& m : marks) {
        // The bound as a bracket ending where the chip measured it.
        const sim::TimingLimit& limit = *m.limit;
        // A limit with both bounds gets a bracket as long as its minimum: 100 ns measured at 9500
        // runs from 9400 to 9500.
        const sim::TimeNs bound = limit.has_min() ? limit.min_ns : limit.max_ns;
        const sim::TimeNs start = m.at > bound ? m.at - bound : 0;
        const std::string x0 = number(scale.x(start)), x1 = number(scale.x(m.at));
        // Scale cuts such a bracket at the left edge, so it looks shorter than the bound; the
        // label says so with "from before".
        const bool clipped = start < from;
        const bool right_half = scale.x(m.at) > wave_width_px / 2;  // the label goes left of the mark
        // The bracket under its label, the label on the side away from the edge.
        const std::string bar_y = std::to_string(y + 13), text_y = std::to_string(y + 9);
        const std::string label = std::string(limit.name) + " " + bound_text(limit) + " (" + std::string(limit.what) +
                                  (clipped ? ", from before" : "") + ")";
        svg += "<line class=\"measured\" x1=\"" + x1 + "\" y1=\"0\" x2=\"" + x1 + "\" y2=\"" + bar_y + "\"/>";
        svg += "<line class=\"limit\" x1=\"" + x0 + "\" y1=\"" + bar_y + "\" x2=\"" + x1 + "\" y2=\"" + bar_y + "\"/>";
        svg += "<text class=\"limtext\" x=\"" + x1 + (right_half ? "\" dx=\"-4\" text-anchor=\"end" : "\" dx=\"4") +
               "\" y=\"" + text_y + "\">" + escaped(label) + "</text>\n";
        y += limit_row_px;
    }
    svg += "</svg>\n";
    return svg;
}

std::string strip_svg(const std::vector<ActivitySpan>& activity, const std::vector<InterruptTaken>& interrupts,
                      sim::TimeNs from_ns, sim::TimeNs to_ns) {
    const int plot_px = wave_width_px - label_px - 8;
    const Scale scale(from_ns, to_ns, plot_px);
    // Each pixel column of each row holds something or not: a run of
    // thousands of cycles draws as a few rectangles.
    enum { writing, warned, interrupted, strip_rows };
    // One column more than plot_px, because to_ns itself falls on column plot_px.
    std::vector<std::vector<bool>> columns(strip_rows, std::vector<bool>(plot_px + 1));
    auto mark = [&](int row, sim::TimeNs a, sim::TimeNs b) {
        // Without this, Scale would move a span lying wholly outside to an edge and mark a column
        // there.
        if (b < from_ns || a > to_ns) return;
        const int c0 = static_cast<int>(scale.x(a)) - label_px;
        // A span shorter than a pixel still marks one column. At 1000 ns to the pixel, 5000 to
        // 7500 ns marks columns 5 to 7.
        const int c1 = std::max(c0, static_cast<int>(scale.x(b)) - label_px);
        for (int c = c0; c <= c1 && c <= plot_px; ++c) columns[row][c] = true;
    };
    // A warned span goes in its own row alone, not in the writing row as well.
    for (const ActivitySpan& s : activity) mark(s.warned ? warned : writing, s.from_ns, s.to_ns);
    for (const InterruptTaken& i : interrupts) mark(interrupted, i.at_ns, i.at_ns + i.length_ns);

    // In the order of the enum above; each name is also the CSS class of its row's group.
    const char* names[strip_rows] = {"writing", "warned", "interrupts"};
    const int height = strip_rows * strip_row_px + axis_px;
    std::string svg = "<svg class=\"strip\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(wave_width_px) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(wave_width_px) + " " + std::to_string(height) + "\">\n";
    for (int r = 0; r < strip_rows; ++r) {
        const int top = r * strip_row_px;
        svg += "<text class=\"name\" x=\"4\" y=\"" + std::to_string(top + 14) + "\">" + names[r] +
               "</text>\n<g class=\"" + names[r] + "\">";
        for (int c = 0; c <= plot_px;) {
            if (!columns[r][c]) {
                ++c;
                continue;
            }
            int run = 1;
            while (c + run <= plot_px && columns[r][c + run]) ++run;
            // Columns 5 to 7 become one rectangle at x 69, 3 px wide.
            svg += "<rect x=\"" + std::to_string(label_px + c) + "\" y=\"" + std::to_string(top + 3) + "\" width=\"" +
                   std::to_string(run) + "\" height=\"" + std::to_string(strip_row_px - 6) + "\"/>";
            c += run;
        }
        svg += "</g>\n";
    }
    svg += time_axis(scale, strip_rows * strip_row_px + 2);
    svg += "</svg>\n";
    return svg;
}

}  // namespace pc98run
