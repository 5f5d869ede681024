// protocol/option.h: the engine options, held as text and parsed at the moment of use.
#pragma once

#include <cstdint>

struct OptionEntry {
    const char* name;          // as shown to the GUI; nullptr ends the table
    bool declared;             // printed by "uci"
    const char* default_text;
    const char* type_text;     // "spin", "check", "string" or "combo"
    const char* extra_text;    // the rest of the option line, or ""
    char* value;               // owned heap copy; nullptr until option_set_defaults
};

void option_set_defaults();
OptionEntry* option_lookup(const char* name);
// Stores a copy of the value; false (nothing stored) for a name not in the table. A spin value
// is stored as its number, saturated to 32 bits and clamped to the declared range ("Hash" keeps
// values below its minimum: they have a meaning of their own).
bool option_store(const char* name, const char* value);
const char* option_get(const char* name);
bool option_get_flag(const char* name);
// The C library's decimal conversion of the value; beyond 32 bits it saturates.
int32_t option_get_number(const char* name);
bool text_equal_nocase(const char* a, const char* b);
void option_print_all();
void uci_apply_setoption(const char* line);
