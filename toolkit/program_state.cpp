#include "toolkit/program_state.h"

ProgramState program_state;

const VariantConfig* running_config;

const VariantConfig& variant_config() { return *running_config; }
