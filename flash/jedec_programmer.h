// The flow of the JEDEC flash and EEPROM programmers.
#pragma once

int jedec_programmer_main();
