// The EPROM programmer flow (28-pin and 32-pin) and its programming loop.
#pragma once

#include "toolkit/variant_config.h"

void eprom_write(ProgramCycle program_cycle);
int eprom_programmer_main();
