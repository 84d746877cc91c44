// A chip for tests: records every change of the socket's lines with its
// time, and drives a fixed byte (or nothing).
#pragma once

#include <vector>

#include "sim/chip_model.h"

namespace test {

class RecordingChip : public sim::ChipModel {
public:
    struct Event {
        sim::SocketLines lines;
        sim::TimeNs at;
    };

    RecordingChip() : ChipModel(0, sim::ChipFaults{}) {}

    std::string name() const override { return "recording"; }
    void on_lines_changed(const sim::SocketLines& lines, sim::TimeNs now) override { events.push_back({lines, now}); }
    sim::DataOut on_data_out(sim::TimeNs) override { return drive; }

    std::vector<Event> events;
    sim::DataOut drive;
};

}  // namespace test
