// protocol/option.cpp: the option table, its lookup and the "setoption" command.
// Values are held as text; a spin value is stored as its number held inside the declared range.
#include "protocol/option.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "protocol/bitbase.h"
#include "protocol/uci.h"

namespace {

OptionEntry Options[] = {
    // A 32-bit program has no room for more than a gigabyte in one piece.
    {"Hash", true, "16", "spin", sizeof(void*) >= 8 ? "min 4 max 65536" : "min 4 max 1024", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 20", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"OwnBook", true, "true", "check", "", nullptr},
    {"BookFile", true, "performance.bin", "string", "", nullptr},
    {"Bitbases Path", true, BitbaseDefaultPath, "string", "", nullptr},
    {"Bitbases Cache Size", true, "16", "spin", "min 16 max 1024", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 10", nullptr},
    {"NullMove Pruning", true, "Always", "combo", "var Always var Fail High var Never", nullptr},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 4", nullptr},
    {"Verification Search", true, "Always", "combo", "var Always var Endgame var Never", nullptr},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6", nullptr},
    {"History Pruning", true, "true", "check", "", nullptr},
    {"History Threshold", true, "70", "spin", "min 0 max 100", nullptr},
    {"Futility Pruning", true, "true", "check", "", nullptr},
    {"Futility Margin", true, "100", "spin", "min 0 max 500", nullptr},
    {"Extended Futility Margin", true, "200", "spin", "min 0 max 900", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Material", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Square Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 400", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 400", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 400", nullptr},
    {"Varnel Lazy Eval", true, "true", "check", "", nullptr},
    {"Varnel Lazy Eval Margin", true, "200", "spin", "min 0 max 900", nullptr},
    {"Varnel Lazy Eval Mobility Margin", true, "125", "spin", "min 0 max 900", nullptr},
    {"Varnel Exchange Bonus", false, "20", "spin", "min 0 max 100", nullptr},
    {"Varnel Extended History Pruning", true, "false", "check", "", nullptr},
    {"Varnel History Threshold", false, "40", "spin", "min 0 max 100", nullptr},
    {"Varnel King Pawn Endgame Bonus", true, "30", "spin", "min 0 max 100", nullptr},
    {"Varnel Rook Pawn Endgame Penalty", true, "10", "spin", "min 0 max 100", nullptr},
    {"Number of Threads", true, "1", "spin", "min 1 max 64", nullptr},
    // Standard options a GUI sets: analysis (no book) and play at a chosen strength.
    {"UCI_AnalyseMode", true, "false", "check", "", nullptr},
    {"UCI_LimitStrength", true, "false", "check", "", nullptr},
    {"UCI_Elo", true, "2150", "spin", "min 1350 max 2150", nullptr},
    {"UCI_Chess960", true, "false", "check", "", nullptr},  // castling written as king takes rook
    {"Move Overhead", true, "25", "spin", "min 0 max 5000", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

// Reached when the engine itself asks for a name the table lacks. A name unknown to "setoption"
// never gets here, because option_store just returns false for it.
[[noreturn]] void unknown_option(const char* name) {
    fatal_error("option_get(): unknown option \"%s\"\n", name);
}

// Clamped to the declared range: the readers assume in-range values.
int32_t cache_size_mb() {
    int32_t mb = option_get_number("Bitbases Cache Size");
    // The upper bound also protects the caller's shift to bytes: 1024 << 20 is 1073741824, which
    // still fits in 32 signed bits, while 2048 << 20 would not.
    if (mb < 16) mb = 16;
    if (mb > 1024) mb = 1024;
    return mb;
}

// A "Hash" below its minimum keeps its own meaning (16 MB at preparation, no change once
// prepared), so only its maximum is enforced when it is set.
bool keeps_values_below_minimum(const OptionEntry& entry) { return text_equal_nocase(entry.name, "Hash"); }

// The decimal conversion of the C library, held inside 32 bits instead of narrowed.
int32_t number_from_text(const char* text) {
    // Conversion stops at the first character that is no digit, so "12abc" gives 12 and "true"
    // gives 0. "5000000000" is held at 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The "min A max B" of a spin option; false for the other types.
bool spin_range(const OptionEntry& entry, int32_t& low, int32_t& high) {
    if (std::strcmp(entry.type_text, "spin") != 0) return false;
    int a = 0;
    int b = 0;
    // Both numbers must be read before low and high are written; on false they stay untouched, so
    // a caller may use them only after true.
    if (std::sscanf(entry.extra_text, "min %d max %d", &a, &b) != 2) return false;
    low = a;
    high = b;
    return true;
}

}  // namespace

bool text_equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The cast matters: tolower is undefined for negative values, which a plain char above 127
        // may be.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        // Both texts end here together. Had one ended earlier, its terminator would have differed
        // from the other's character, so neither is read past its end.
        if (ca == '\0') return true;
    }
}

// Going through option_store gives every default the same clamping and its own heap copy. It only
// stores: no library is loaded and no table resized.
void option_set_defaults() {
    for (OptionEntry* entry = Options; entry->name != nullptr; ++entry) option_store(entry->name, entry->default_text);
}

OptionEntry* option_lookup(const char* name) {
    for (OptionEntry* entry = Options; entry->name != nullptr; ++entry) {
        if (text_equal_nocase(entry->name, name)) return entry;
    }
    return nullptr;
}

// Only spin values are checked; check, combo and string texts are kept as given. "MultiPV" set to
// "50" is stored as "10", "Hash" set to "5000" as "1024", but "Hash" set to "2" stays "2".
bool option_store(const char* name, const char* value) {
    OptionEntry* entry = option_lookup(name);
    if (entry == nullptr) return false;
    // The readers trust the declared range: a search reduction of -2^31 or a threshold of
    // millions would overflow them, so a spin value is clamped here, once, for every reader.
    char number[16];
    int32_t low;
    int32_t high;
    if (spin_range(*entry, low, high)) {
        int32_t n = number_from_text(value);
        if (n > high) n = high;
        if (n < low && !keeps_values_below_minimum(*entry)) n = low;
        std::snprintf(number, sizeof number, "%d", static_cast<int>(n));
        // The local buffer is only borrowed until the copy below. The longest number,
        // "-2147483648", needs 12 of its 16 bytes.
        value = number;
    }
    const std::size_t length = std::strlen(value);
    // The copy is made before the old text is freed, since value may point at that very text. On
    // the first store the old pointer is null, which free accepts.
    char* copy = static_cast<char*>(my_malloc(length + 1));
    std::memcpy(copy, value, length + 1);
    std::free(entry->value);
    entry->value = copy;
    return true;
}

// The text belongs to the table and is freed by the next option_store on the same option, so a
// caller that needs it longer must copy it.
const char* option_get(const char* name) {
    const OptionEntry* entry = option_lookup(name);
    if (entry == nullptr) unknown_option(name);
    return entry->value;
}

bool option_get_flag(const char* name) {
    const char* value = option_get(name);
    // Any other text, "on" included, reads as false.
    return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") || text_equal_nocase(value, "1");
}

int32_t option_get_number(const char* name) { return number_from_text(option_get(name)); }

void option_print_all() {
    for (const OptionEntry* entry = Options; entry->name != nullptr; ++entry) {
        if (!entry->declared) continue;
        if (entry->extra_text[0] != '\0') {
            send_line("option name %s type %s default %s %s", entry->name, entry->type_text, entry->value, entry->extra_text);
        } else {
            send_line("option name %s type %s default %s", entry->name, entry->type_text, entry->value);
        }
    }
}

void uci_apply_setoption(const char* line) {
    const char* name_at = std::strstr(line, "name ");
    const char* value_at = std::strstr(line, "value ");
    if (name_at == nullptr || value_at == nullptr || name_at >= value_at) return;

    const char* name_start = name_at + 5;
    const char* name_end = value_at - 1;  // the blank before "value "
    if (name_end < name_start) name_end = name_start;
    char name[LineBufferSize];
    const std::size_t name_length = static_cast<std::size_t>(name_end - name_start);
    std::memcpy(name, name_start, name_length);
    name[name_length] = '\0';

    option_store(name, value_at + 6);

    if (text_equal_nocase(name, "Bitbases Path") || text_equal_nocase(name, "Bitbases Cache Size")) {
        bitbase_load_reported(option_get("Bitbases Path"), cache_size_mb() << 20);
    }

    if (!prepared) return;
    if (text_equal_nocase(name, "Hash")) {
        if (option_get_number("Hash") >= 4) engine_resize_hash();
    } else if (text_equal_nocase(name, "Number of Threads")) {
        engine_change_thread_count();
    }
}
