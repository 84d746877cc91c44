#include "sim/chips/empty_socket.h"

namespace sim {

// No fault changes an empty socket.
std::unique_ptr<ChipModel> make_empty_socket(const ChipFaults&) { return std::make_unique<EmptySocket>(); }

}  // namespace sim
