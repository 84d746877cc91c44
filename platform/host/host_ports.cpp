// Port I/O of the seam, on the virtual PC-98's ports. A run of wait-port
// writes is one call: the same clock, counts and trace as single writes.
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sim/ports.h"

using host::detail::machine;

void port_out8(uint16_t port, uint8_t value) { machine().port_out(port, 1, value); }
void port_out32(uint16_t port, uint32_t value) { machine().port_out(port, 4, value); }
uint8_t port_in8(uint16_t port) { return static_cast<uint8_t>(machine().port_in(port, 1)); }
uint32_t port_in32(uint16_t port) { return machine().port_in(port, 4); }
void wait_port_writes(uint32_t count) { machine().ports().wait_writes(count); }
