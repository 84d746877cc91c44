#include <stdio.h>

#include "pc98run/harm_warnings.h"
#include "pc98run/report_svg.h"

namespace pc98run {

namespace {

constexpr int cell_px = 2;
constexpr int left_px = 64;  // room for the row addresses
constexpr int top_px = 18;
constexpr int bottom_px = 8;
constexpr uint32_t rows_labelled = 16;     // a row address every this many rows
constexpr uint32_t columns_labelled = 64;  // a column offset every this many columns
// Runs of cells not as wanted get a ring drawn round them while they are
// this few, so that a single cell (a stuck bit) or a thin row (a lost page)
// catches the eye; more of them make a pattern of their own.
constexpr size_t rings_at_most = 64;
constexpr int ring_margin_cells = 2;
constexpr CellState all_states[] = {CellState::as_wanted, CellState::not_reached, CellState::erased,
                                    CellState::differs};

}  // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string map_svg(const ChipMap& map) {
    const uint32_t rows = static_cast<uint32_t>((map.cells.size() + ChipMap::columns - 1) / ChipMap::columns);
    const int width = left_px + static_cast<int>(ChipMap::columns) * cell_px + cell_px;
    const int height = top_px + static_cast<int>(rows) * cell_px + bottom_px;
    const uint32_t row_bytes = ChipMap::columns * map.bytes_per_cell;
    std::string svg;
    char text[256];
    snprintf(text, sizeof text,
             "<svg class=\"chipmap\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
             "viewBox=\"0 0 %d %d\" data-bytes-per-cell=\"%u\" data-columns=\"%u\">\n",
             width, height, width, height, map.bytes_per_cell, ChipMap::columns);
    svg += text;
    for (uint32_t c = 0; c < ChipMap::columns; c += columns_labelled) {
        snprintf(text, sizeof text, "<text class=\"axis\" x=\"%d\" y=\"%d\">+%s</text>\n",
                 left_px + static_cast<int>(c) * cell_px, top_px - 5, hex_address(c * map.bytes_per_cell).c_str());
        svg += text;
    }
    for (uint32_t r = 0; r < rows; r += rows_labelled) {
        snprintf(text, sizeof text, "<text class=\"axis\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n",
                 left_px - 4, top_px + static_cast<int>(r) * cell_px + 8, hex_address(r * row_bytes).c_str());
        svg += text;
    }
    snprintf(text, sizeof text, "<g class=\"cells\" transform=\"translate(%d %d) scale(%d)\">\n", left_px, top_px,
             cell_px);
    svg += text;
    // Runs of one state along a row, each state one path of rectangles
    // "M<column> <row>h<length>v1h-<length>z": at most about 17 bytes a
    // cell, so a map of 65,536 cells in two states taking turns stays
    // about 1 MB.
    std::string paths[std::size(all_states)];
    std::string rings;
    size_t ring_count = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t c = 0;
        while (c < ChipMap::columns && r * ChipMap::columns + c < map.cells.size()) {
            const size_t at = r * ChipMap::columns + c;
            const CellState state = map.cells[at];
            uint32_t run = 1;
            while (c + run < ChipMap::columns && at + run < map.cells.size() && map.cells[at + run] == state) ++run;
            snprintf(text, sizeof text, "M%u %uh%uv1h-%uz", c, r, run, run);
            paths[static_cast<size_t>(state)] += text;
            if (state != CellState::as_wanted && ++ring_count <= rings_at_most) {
                snprintf(text, sizeof text, "<rect class=\"ring\" x=\"%d\" y=\"%d\" width=\"%u\" height=\"%d\"/>\n",
                         static_cast<int>(c) - ring_margin_cells, static_cast<int>(r) - ring_margin_cells,
                         run + 2 * ring_margin_cells, 1 + 2 * ring_margin_cells);
                rings += text;
            }
            c += run;
        }
    }
    for (CellState state : all_states) {
        const std::string& d = paths[static_cast<size_t>(state)];
        if (!d.empty()) svg += std::string("<path class=\"") + state_class(state) + "\" d=\"" + d + "\"/>\n";
    }
    if (ring_count <= rings_at_most) svg += rings;
    svg += "</g>\n";
    if (map.chip_bytes > 0 && map.addresses > map.chip_bytes) {
        const int y = top_px + static_cast<int>(map.chip_bytes / row_bytes) * cell_px;
        snprintf(text, sizeof text,
                 "<line class=\"chipend\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>"
                 "<text class=\"axis\" x=\"%d\" y=\"%d\">chip ends</text>\n",
                 left_px - 60, y, width, y, left_px - 60, y - 2);
        svg += text;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace pc98run
