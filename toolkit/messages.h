// Texts the toolkit writes, and the two message sets.
#pragma once

#include "toolkit/variant_config.h"

extern const MessageSet english_messages;
extern const MessageSet japanese_messages;

extern const char text_machine_incorrect[];
extern const char text_not_pc98[];
extern const char text_no_pci_bios[];
extern const char text_absolute_start[];
extern const char text_card_search[];
extern const char text_card_found[];
extern const char text_io_base[];
extern const char text_no_argument[];
extern const char text_continue_prompt[];
extern const char text_file_too_large[];
extern const char text_rom_file_name[];
extern const char text_rom_file_size[];
extern const char text_no_memory[];
extern const char text_file_head_caption[];
extern const char text_no_data[];
extern const char text_mismatch[];
