// Runs a piece of toolkit code as a program on a virtual PC-98, under one of
// two test variants (the English and the Japanese message set).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/cp932.h"
#include "tests/support/host_rig.h"
#include "tests/support/trace_text.h"
#include "toolkit/bus.h"
#include "toolkit/messages.h"
#include "toolkit/program_state.h"
#include "toolkit/startup.h"

namespace toolkit_tests {

using testing_support::HostRig;
using testing_support::TestMachine;
using testing_support::to_cp932;
using testing_support::trace_body;

// The programs' texts are Shift-JIS; so are the test variants'.
inline const std::string not_found_text = to_cp932("みつかりません. ");
inline const std::string not_found_text_2 = to_cp932("みつかりません.(2) ");

inline const VariantConfig english_variant = {
    .banner = "TEST English",
    .purpose_line = "purpose\r\n",
    .machine_check = MachineCheck::banner_only,
    .search_order = SearchOrder::realtek_first,
    .not_found_text = not_found_text.c_str(),
    .message_set = &english_messages,
    .rom_start = 0,
    .programmer = {.read_cycle = rom_read_byte},
};

inline const VariantConfig japanese_variant = [] {
    VariantConfig v = english_variant;
    v.banner = "TEST Japanese";
    v.machine_check = MachineCheck::pc98_probe;
    v.search_order = SearchOrder::accton_first;
    v.not_found_text = not_found_text_2.c_str();
    v.message_set = &japanese_messages;
    v.programmer.read_cycle = rom_read_byte_w8;
    return v;
}();

inline const VariantConfig* current_variant = &english_variant;
inline std::function<int()> current_body;

inline int fixture_entry() {
    program_begin(*current_variant);
    return current_body();
}

inline host::HostRunResult run_toolkit(HostRig& rig, const VariantConfig& variant, std::function<int()> body,
                                       const std::vector<std::string>& args = {}) {
    current_variant = &variant;
    current_body = std::move(body);
    return rig.run(fixture_entry, args);
}

}  // namespace toolkit_tests
