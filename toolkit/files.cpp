#include "toolkit/files.h"

#include "toolkit/console.h"
#include "toolkit/program_state.h"

constexpr uint16_t paragraph_bytes = 16;

const char* file_names[file_name_table_size];

void file_names_reset() {
    static const char* const initial[file_name_table_size] = {
        "CONSOLE",  "CONSOLE",  "CONSOLE",  "CONSOLE",  "CONSOLE",  "#5",       "#6",
        "#7",       "#8",       "#unknown", "#unknown", "#unknown", "#unknown", "#unknown",
        "#unknown", "#unknown", "#unknown", "#unknown", "#unknown", "#unknown",
    };
    for (uint16_t i = 0; i < file_name_table_size; ++i) file_names[i] = initial[i];
}

static void remember_name(uint16_t handle, const char* name) {
    if (handle < file_name_table_size) file_names[handle] = name;
}

static const char* name_of(uint16_t handle) { return handle < file_name_table_size ? file_names[handle] : "#unknown"; }

void report_file_error(const char* name, const char* what) {
    const MessageSet& messages = *variant_config().message_set;
    put_error_text(messages.file_error_head);
    put_error_text(name);
    put_error_text(what);
    put_error_text(messages.file_error_tail);
    dos_exit(exit_fatal);
}

uint16_t open_named(const char* name) {
    DosStatus status = dos_open_read(name);
    if (status.failed) report_file_error(name, variant_config().message_set->open_failed);
    remember_name(status.value, name);
    return status.value;
}

uint16_t create_named(const char* name) {
    DosStatus status = dos_create(name);
    if (status.failed) report_file_error(name, variant_config().message_set->create_failed);
    remember_name(status.value, name);
    return status.value;
}

uint16_t read_named(uint16_t handle, FarPtr buffer, uint16_t count) {
    DosStatus status = dos_read(handle, buffer, count);
    if (status.failed || status.value != count) {
        report_file_error(name_of(handle), variant_config().message_set->read_short);
    }
    return status.value;
}

uint16_t write_named(uint16_t handle, FarPtr buffer, uint16_t count) {
    DosStatus status = dos_write(handle, buffer, count);
    if (status.failed || status.value != count) {
        report_file_error(name_of(handle), variant_config().message_set->write_short);
    }
    return status.value;
}

FarPtr dos_alloc(uint32_t size, uint16_t count) {
    uint32_t paragraphs = size / paragraph_bytes + (size % paragraph_bytes != 0 ? 1 : 0);
    paragraphs *= count;
    if (paragraphs > 0xFFFF) return far_null();
    DosStatus status = dos_allocate(static_cast<uint16_t>(paragraphs));
    if (status.failed) return far_null();
    return far_make(status.value, 0);
}
