// Options: lookup, parsing of values, and the "setoption" line.
#include <gtest/gtest.h>

#include "protocol/option.h"

namespace {

class Options : public testing::Test {
protected:
    void SetUp() override { option_set_defaults(); }
};

}  // namespace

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

TEST_F(Options, DefaultsAndCaseInsensitiveNames) {
    EXPECT_STREQ(option_get("Hash"), "16");
    EXPECT_STREQ(option_get("BookFile"), "performance.bin");
    EXPECT_STREQ(option_get("number of threads"), "1");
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
        option_set_defaults();
        uci_apply_setoption(c.line);
        EXPECT_STREQ(option_get(c.option), c.value);
    }
}

TEST(OptionsDeath, UnknownNameIsFatal) {
    option_set_defaults();
    EXPECT_EXIT(option_get("Hash Size"), testing::ExitedWithCode(1), "option_get\\(\\): unknown option \"Hash Size\"");
    EXPECT_EXIT(option_get_number("Threads"), testing::ExitedWithCode(1), "unknown option \"Threads\"");
}
