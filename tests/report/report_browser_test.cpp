// The report as a browser shows it: pc98run writes the page of three whole
// BRWPAGE runs (a good one, a chip with a stuck bit, a page lost to an
// interrupt), Debian's chromium renders each headless, and the checks read
// the rendered document: the chip map's differing cells where the verdict
// says they are, the margins the timing report lists, no request leaving
// the page and no message in its console. Each run leaves a screenshot.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/pc98run_fixture.h"

#ifndef REPORT_SCREENSHOT_DIR
#error "REPORT_SCREENSHOT_DIR (where the screenshots go) must be defined"
#endif

namespace {

constexpr int page_width_px = 1050;
constexpr int top_of_page_px = 1500;  // the screenshot the README shows
constexpr int whole_page_px = 5600;   // every section of a page with warnings
// The page's own requests carry its site, file://, in the network log; the
// browser's requests of its own carry none.
constexpr std::string_view page_request = "\"network_isolation_key\":\"file://";
constexpr std::string_view console_message = ":CONSOLE";

std::filesystem::path chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        if (std::filesystem::path p = testing_support::on_path(name); !p.empty()) return p;
    }
    return {};
}

struct Rendered {
    std::string dom;
    std::string log;      // the browser's standard error, console messages included
    std::string network;  // its network log
};

// Text between `open` (from `from` on) and the next `close`, or empty.
std::string_view between(std::string_view text, std::string_view open, std::string_view close, size_t from = 0) {
    const size_t start = text.find(open, from);
    if (start == std::string_view::npos) return {};
    const size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos) return {};
    return text.substr(start + open.size(), end - start - open.size());
}

uint64_t attribute(std::string_view element, std::string_view name) {
    const std::string_view value = between(element, std::string(name) + "=\"", "\"");
    return std::stoull(std::string(value));
}

// The addresses the map's path of `state` covers: rectangles of one row
// each, "M<column> <row>h<length>v1h-<length>z".
std::set<uint32_t> map_addresses(std::string_view dom, const std::string& state) {
    const std::string_view map = between(dom, "<svg class=\"chipmap\"", "</svg>");
    const std::string_view head = map.substr(0, map.find('>'));
    const uint64_t columns = attribute(head, "data-columns");
    const uint64_t bytes_per_cell = attribute(head, "data-bytes-per-cell");
    const std::string d(between(map, "<path class=\"" + state + "\" d=\"", "\""));
    std::set<uint32_t> addresses;
    unsigned column = 0, row = 0, length = 0, back = 0;
    for (size_t at = 0; at < d.size();) {
        int taken = 0;
        const int read = sscanf(d.c_str() + at, "M%u %uh%uv1h-%uz%n", &column, &row, &length, &back, &taken);
        if (read != 4 || taken == 0) {
            ADD_FAILURE() << "not a row of cells: " << d.substr(at, 40);
            break;
        }
        at += static_cast<size_t>(taken);
        EXPECT_EQ(back, length);
        for (uint64_t cell = row * columns + column; cell < row * columns + column + length; ++cell) {
            for (uint64_t b = 0; b < bytes_per_cell; ++b)
                addresses.insert(static_cast<uint32_t>(cell * bytes_per_cell + b));
        }
    }
    return addresses;
}

// The first cell of each row of the table of `cls`, header row aside.
std::vector<std::string> first_column(std::string_view dom, const std::string& cls) {
    const std::string_view table = between(dom, "<table class=\"" + cls + "\">", "</table>");
    std::vector<std::string> cells;
    for (size_t at = table.find("<td>"); at != std::string_view::npos; at = table.find("<tr", at)) {
        cells.emplace_back(between(table, "<td>", "</td>", at));
        at = table.find("</tr>", at);
        if (at == std::string_view::npos) break;
    }
    return cells;
}

// The verdict's differing addresses: "N of its M bytes differ, from X to Y"
// or "1 of its M bytes differs, at X"; none when the chip holds the file.
struct Claimed {
    uint64_t count = 0;
    uint32_t lowest = 0;
    uint32_t highest = 0;
};
Claimed claimed_differences(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const size_t of = line.find(" of its ");
        if (!line.starts_with("the chip does not hold ") || of == std::string::npos) continue;
        Claimed c;
        c.count = std::stoull(line.substr(line.rfind(' ', of - 1) + 1));
        if (const size_t at = line.find("differs, at "); at != std::string::npos) {
            c.lowest = c.highest = static_cast<uint32_t>(std::stoul(line.substr(at + 12), nullptr, 16));
        } else {
            const size_t from = line.find("from ");
            const size_t to = line.find(" to ", from);
            c.lowest = static_cast<uint32_t>(std::stoul(line.substr(from + 5), nullptr, 16));
            c.highest = static_cast<uint32_t>(std::stoul(line.substr(to + 4), nullptr, 16));
        }
        return c;
    }
    return {};
}

// The limits of the --timing-report table: its rows after the header.
std::vector<std::string> reported_limits(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    bool in_table = false;
    for (const std::string& line : lines) {
        if (line.starts_with("timing of ")) {
            in_table = true;
            continue;
        }
        if (!in_table || !line.starts_with("  ") || line.starts_with("  limit ")) continue;
        if (line.starts_with("  virtual time")) break;
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

class ReportInBrowser : public e2e::Pc98run {
protected:
    void SetUp() override {
        e2e::Pc98run::SetUp();
        browser_ = chromium();
        if (browser_.empty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs Debian's chromium): the "
                            "report's browser test is skipped";
        std::string image(64 * 1024, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 5 + (i >> 7)) & 0xFF);
        put("drive/ROM.BIN", image);
        std::filesystem::create_directories(REPORT_SCREENSHOT_DIR);
    }

    // BRWPAGE on a blank AT29C512 with the 64 KiB image, and `extra`.
    e2e::Spawned burn(const std::string& report, std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--keys", "\\r\\r\\r", "--timing-report", "--report", file(report).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {com("BRWPAGE.COM"), "ROM.BIN"});
        return run(args);
    }

    Rendered render(const std::string& page) const {
        const std::string url = "file://" + file(page).string();
        const std::vector<std::string> quiet_browser = {browser_.string(),
                                                        "--headless",
                                                        "--no-sandbox",
                                                        "--disable-gpu",
                                                        "--no-first-run",
                                                        "--disable-background-networking",
                                                        "--disable-component-update",
                                                        "--disable-sync",
                                                        "--disable-extensions",
                                                        "--user-data-dir=" + file("profile").string(),
                                                        "--enable-logging=stderr",
                                                        "--v=0"};
        std::vector<std::string> dump = quiet_browser;
        dump.insert(dump.end(), {"--log-net-log=" + file("network.json").string(), "--dump-dom", url});
        const e2e::Spawned dumped = e2e::spawn(dump, folder_);
        EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
        return {dumped.out, dumped.err, read("network.json")};
    }

    void screenshot(const std::string& page, const std::string& png, int height) const {
        const std::filesystem::path out = std::filesystem::path(REPORT_SCREENSHOT_DIR) / png;
        const e2e::Spawned shot = e2e::spawn(
            {browser_.string(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--hide-scrollbars", "--user-data-dir=" + file("profile").string(),
             "--window-size=" + std::to_string(page_width_px) + "," + std::to_string(height),
             "--screenshot=" + out.string(), "file://" + file(page).string()},
            folder_);
        EXPECT_EQ(shot.exit_code, 0) << shot.err;
        EXPECT_EQ(testing_support::read_text(out).substr(1, 3), "PNG") << out;
    }

    static void expect_page_kept_to_itself(const Rendered& r) {
        EXPECT_EQ(r.network.find(page_request), std::string::npos) << "the page asked the network for something";
        EXPECT_EQ(r.log.find(console_message), std::string::npos) << r.log;
    }

    // The map's differing cells against the verdict's lines.
    static void expect_map_as_verdict_says(const std::vector<std::string>& lines, const std::set<uint32_t>& shown) {
        const Claimed claimed = claimed_differences(lines);
        EXPECT_EQ(shown.size(), claimed.count);
        if (shown.empty()) return;
        EXPECT_EQ(*shown.begin(), claimed.lowest);
        EXPECT_EQ(*shown.rbegin(), claimed.highest);
    }

    static void expect_margins_as_reported(const Rendered& r, const std::vector<std::string>& lines) {
        std::vector<std::string> shown = first_column(r.dom, "margins"), listed = reported_limits(lines);
        ASSERT_FALSE(listed.empty());
        std::sort(shown.begin(), shown.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(shown, listed);
    }

    std::filesystem::path browser_;
};

TEST_F(ReportInBrowser, a_good_run_shows_every_byte_as_wanted_and_every_margin) {
    const e2e::Spawned r = burn("good.html", {});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Rendered page = render("good.html");
    expect_page_kept_to_itself(page);
    const std::vector<std::string> lines = e2e::own_lines(r.err);
    EXPECT_EQ(map_addresses(page.dom, "as_wanted").size(), 64u * 1024);
    EXPECT_TRUE(map_addresses(page.dom, "differs").empty());
    EXPECT_TRUE(map_addresses(page.dom, "erased").empty());
    EXPECT_TRUE(map_addresses(page.dom, "not_reached").empty());
    expect_margins_as_reported(page, lines);
    EXPECT_NE(page.dom.find("<h3>page load at "), std::string::npos);
    EXPECT_NE(page.dom.find("<h3>erase wait at "), std::string::npos);
    EXPECT_LT(std::filesystem::file_size(file("good.html")), 2u * 1024 * 1024);
    screenshot("good.html", "good.png", top_of_page_px);
}

TEST_F(ReportInBrowser, a_stuck_bit_shows_as_the_one_differing_cell_the_verdict_names) {
    const e2e::Spawned r = burn("stuck.html", {"--fault", "stuck:1234:04:1"});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    const Rendered page = render("stuck.html");
    expect_page_kept_to_itself(page);
    const std::set<uint32_t> differs = map_addresses(page.dom, "differs");
    EXPECT_EQ(differs, std::set<uint32_t>{0x1234});
    expect_map_as_verdict_says(e2e::own_lines(r.err), differs);
    EXPECT_TRUE(map_addresses(page.dom, "erased").empty());
    EXPECT_NE(page.dom.find("every difference is in the bits 04h"), std::string::npos);
    expect_margins_as_reported(page, e2e::own_lines(r.err));
    screenshot("stuck.html", "stuck.png", whole_page_px);
}

TEST_F(ReportInBrowser, a_page_lost_to_an_interrupt_shows_as_an_erased_block_under_the_interrupt) {
    // The first page load's time from a good run's page, and an interrupt of
    // 300 us a tenth of a millisecond into it: the rest of the page is lost.
    ASSERT_EQ(burn("good.html", {}).exit_code, 0);
    const std::string good = render("good.html").dom;
    const std::string at = std::string(between(good, "<h3>page load at ", "ms</h3>"));
    ASSERT_FALSE(at.empty());
    const double interrupt_ms = std::stod(at) + 0.1;
    char irq[64];
    snprintf(irq, sizeof irq, "%.3fms:300us", interrupt_ms);

    const e2e::Spawned r = burn("lost.html", {"--irq-at", irq});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    const std::vector<std::string> lines = e2e::own_lines(r.err);
    const Rendered page = render("lost.html");
    expect_page_kept_to_itself(page);
    const std::set<uint32_t> erased = map_addresses(page.dom, "erased");
    expect_map_as_verdict_says(lines, erased);
    EXPECT_TRUE(map_addresses(page.dom, "differs").empty());
    ASSERT_FALSE(erased.empty());
    EXPECT_EQ(*erased.rbegin(), 0x007Fu) << "to the end of the first page";
    EXPECT_EQ(*erased.rbegin() - *erased.begin() + 1, erased.size()) << "one block";
    expect_margins_as_reported(page, lines);
    EXPECT_EQ(first_column(page.dom, "margins").front(), "tWC") << "the limits missed first";
    const std::string_view strip = between(page.dom, "<svg class=\"strip\"", "</svg>");
    EXPECT_NE(between(strip, "<g class=\"warned\">", "</g>").find("<rect"), std::string::npos);
    EXPECT_NE(between(strip, "<g class=\"interrupts\">", "</g>").find("<rect"), std::string::npos);
    EXPECT_NE(page.dom.find("first warning: tBLC at "), std::string::npos);
    screenshot("lost.html", "lost.png", whole_page_px);
}

// The checks above can fail: a page that fetches an image is caught twice,
// by its request and by the message its policy leaves in the console.
TEST_F(ReportInBrowser, the_checks_catch_a_page_that_reaches_out) {
    put("fetching.html", "<!DOCTYPE html><img src=\"http://192.0.2.1/x.png\"><p>x</p>");
    put("refused.html",
        "<!DOCTYPE html><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">"
        "<img src=\"http://192.0.2.1/x.png\"><p>x</p>");
    EXPECT_NE(render("fetching.html").network.find(page_request), std::string::npos);
    EXPECT_NE(render("refused.html").log.find(console_message), std::string::npos);
}

}  // namespace
