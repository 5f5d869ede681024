// Options: lookup, parsing of values, and the "setoption" line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/option.h"

namespace {

// Checks the global option table from storing a text to reading it back. option_store puts a value
// under a name, clamping those of type "spin"; option_get returns the stored text, while
// option_get_flag and option_get_number interpret it at each read. uci_apply_setoption takes a
// whole protocol line apart and stores the result. The table outlives a test, so the fixture
// restores the defaults before each one.
class Options : public testing::Test {
protected:
    void SetUp() override { option_set_defaults(); }
};

}  // namespace

// Storing succeeds for any text, since nothing is checked at that point; the reader decides.
// Whatever is not one of the accepted words reads as false, including "on" and "true " with a
// trailing blank.
TEST_F(Options, FlagsAcceptOnlyTheirWords) {
    struct Case {
        const char* text;
        bool flag;
    } cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true}, {"1", true}, {"false", false},
                 {"no", false},  {"0", false},   {"on", false}, {"", false}, {"true ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(option_store("Ponder", c.text));
        EXPECT_EQ(option_get_flag("Ponder"), c.flag);
    }
}

TEST_F(Options, NumbersReadAsTheCLibraryDoes) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"64", 64}, {"  32", 32}, {"-5", -5}, {"+7", 7}, {"12abc", 12}, {"abc", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(option_store("Hash", c.text));
        EXPECT_EQ(option_get_number("Hash"), c.number);
    }
}

// The clamped number is written back as text, so option_get shows what is really in force: " +250"
// becomes "250" and "12abc" becomes "12". Texts of other types come back unchanged.
TEST_F(Options, SpinValuesAreClampedToTheirRangeWhenSet) {
    struct Case {
        const char* option;
        const char* text;
        const char* stored;
    } cases[] = {
        {"History Threshold", "6553600", "100"},      // would overflow the pruning test
        {"History Threshold", "-1", "0"},
        {"NullMove Reduction", "-2147483648", "1"},
        {"Verification Reduction", "2147483647", "6"},
        {"Quiescence Check Plies", "10", "2"},        // would make depth 1 endless
        // Narrowed to 32 bits this would read as 16. The largest table: 64 GB on a 64-bit build.
        {"Hash", "4294967312", sizeof(void*) >= 8 ? "65536" : "1024"},
        {"Hash", "65537", sizeof(void*) >= 8 ? "65536" : "1024"},
        {"Hash", "2048", sizeof(void*) >= 8 ? "2048" : "1024"},
        {"Hash", "2", "2"},                           // below the minimum: kept, it has a meaning
        {"Hash", "-99999999999", "-2147483648"},      // saturated, not narrowed
        {"MultiPV", "0", "1"},
        {"Number of Threads", "0", "1"},
        {"Number of Threads", "99", "64"},
        {"Bitbases Cache Size", "99999999999999999999999", "1024"},
        {"Search Depth", "12abc", "12"},
        {"Search Time", "abc", "0"},
        {"Futility Margin", " +250", "250"},
        {"Delta Margin", "500", "500"},               // the bounds themselves are kept
        {"Delta Margin", "0", "0"},
        {"Material", "401", "400"},
        // Only spin options are numbers.
        {"NullMove Pruning", "Sometimes", "Sometimes"},
        {"BookFile", "-5", "-5"},
        {"Ponder", "2", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " = " + c.text);
        ASSERT_TRUE(option_store(c.option, c.text));
        EXPECT_STREQ(option_get(c.option), c.stored);
    }
}

TEST_F(Options, NoTextPutsASpinOptionOutsideItsRange) {
    // Values just outside the 32-bit and 64-bit ranges, where narrowing would give a harmless
    // looking number: 4294967296 would wrap to 0 and 18446744073709551617 to 1.
    const char* const texts[] = {"-9223372036854775809", "-2147483649", "-1", "0", "2147483648",
                                 "4294967296", "18446744073709551617", "99999999999999999999", "x"};
    int spins = 0;
    // The table is one array that ends with a row without a name; "Hash" is its first row.
    for (const OptionEntry* entry = option_lookup("Hash"); entry->name != nullptr; ++entry) {
        if (std::strcmp(entry->type_text, "spin") != 0) continue;
        ++spins;
        int low = 0;
        int high = 0;
        // The range is read from the text that describes the option, so that text and the clamping
        // cannot drift apart unnoticed.
        ASSERT_EQ(std::sscanf(entry->extra_text, "min %d max %d", &low, &high), 2) << entry->name;
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(entry->name) + " = " + text);
            ASSERT_TRUE(option_store(entry->name, text));
            const int n = option_get_number(entry->name);
            EXPECT_LE(n, high);
            if (std::strcmp(entry->name, "Hash") != 0) {
                EXPECT_GE(n, low);
            }
        }
    }
    // Guards against a walk that finds too little: if the type text changed, the loop would skip
    // every row and pass without testing anything.
    EXPECT_GE(spins, 25);
}

// Uses a text option because a spin option would be clamped on storing and hide the step under
// test, the conversion on reading. 4294967312 is 2^32 + 16 and would read as 16 if narrowed. The
// lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
TEST_F(Options, NumbersBeyond32BitsSaturate) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"4294967312", 2147483647},   {"2147483648", 2147483647}, {"-2147483649", -2147483647 - 1},
                 {"-4294967295", -2147483647 - 1}, {"99999999999999999999999", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(option_store("BookFile", c.text));  // a text option: stored as given
        EXPECT_STREQ(option_get("BookFile"), c.text);
        EXPECT_EQ(option_get_number("BookFile"), c.number);
    }
}

TEST_F(Options, DefaultsAndCaseInsensitiveNames) {
    EXPECT_STREQ(option_get("Hash"), "16");
    EXPECT_STREQ(option_get("BookFile"), "performance.bin");
    EXPECT_STREQ(option_get("number of threads"), "1");
    // Compares addresses, so both spellings must lead to the same row and not just to equal
    // contents.
    EXPECT_EQ(option_lookup("HASH"), option_lookup("Hash"));
    EXPECT_EQ(option_lookup("Hash "), nullptr);
    EXPECT_FALSE(option_store("No Such Option", "1"));
    EXPECT_TRUE(text_equal_nocase("NullMove Pruning", "nullmove pruning"));
    EXPECT_FALSE(text_equal_nocase("Hash", "Has"));
}

TEST_F(Options, SetoptionLines) {
    struct Case {
        const char* line;
        const char* option;
        const char* value;
    } cases[] = {
        {"setoption name Hash value 64", "Hash", "64"},
        {"setoption name hash value 32", "Hash", "32"},
        {"setoption name Hash  value 128", "Hash", "16"},  // name is "Hash " with its blank: ignored
        {"setoption name Hash", "Hash", "16"},             // no value: ignored
        {"setoption value 8 name Hash", "Hash", "16"},     // value before name: ignored
        {"setoption name BookFile value C:/my books/x.bin", "BookFile", "C:/my books/x.bin"},
        {"setoption name BookFile value ", "BookFile", ""},
        {"setoption name Varnel Exchange Bonus value 35", "Varnel Exchange Bonus", "35"},
        {"setoption name Varnel History Threshold value 12", "Varnel History Threshold", "12"},
        {"setoption name NullMove Pruning value Fail High", "NullMove Pruning", "Fail High"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Restored for each line, because the ignored ones are recognised by "Hash" still being at
        // its default of 16; without this the 32 of an earlier row would remain.
        option_set_defaults();
        uci_apply_setoption(c.line);
        EXPECT_STREQ(option_get(c.option), c.value);
    }
}

// A plain TEST without the fixture, so it sets the defaults itself. Reading an unknown name ends
// the program, while option_store only returns false for one.
TEST(OptionsDeath, UnknownNameIsFatal) {
    option_set_defaults();
    EXPECT_EXIT(option_get("Hash Size"), testing::ExitedWithCode(1), "option_get\\(\\): unknown option \"Hash Size\"");
    EXPECT_EXIT(option_get_number("Threads"), testing::ExitedWithCode(1), "unknown option \"Threads\"");
}
