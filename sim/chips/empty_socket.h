// No chip in the socket: nothing ever drives the data lines, so the card
// reads the floating bus (FFh), and there is no memory array.
#pragma once

#include <memory>

#include "sim/chip_model.h"

namespace sim {

class EmptySocket : public ChipModel {
public:
    EmptySocket() : ChipModel(0, ChipFaults{}) {}
    std::string name() const override { return "none"; }

private:
    void on_lines_changed(const SocketLines&, TimeNs) override {}
    DataOut on_data_out(TimeNs) override { return DataOut{}; }
};

std::unique_ptr<ChipModel> make_empty_socket(const ChipFaults& faults);

}  // namespace sim
