// Names and blanks by ASCII rules only: the bytes of a Windows code page
// above 0x7F are letters and symbols of the shop's texts, never blanks, and
// their case never changes, whatever locale the process runs under.

#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Text, TrimmedCutsOnlyAsciiBlanks) {
    struct Case {
        std::string_view text, expected;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  senha  ", "senha"},
        {"\tdois espacos  internos\r\n", "dois espacos  internos"},
        // 0xA0 is a no-break space in Latin-1 and Windows-1252, and the end
        // of many UTF-8 sequences ("à" is C3 A0).
        {"segredo\xA0", "segredo\xA0"},
        {"\xA0" "x", "\xA0" "x"},
        {" \xC3\xA0 ", "\xC3\xA0"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::trimmed(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Text, CaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(base::upperCase("pre\xE7o tbl_membros"), "PRE\xE7O TBL_MEMBROS");
    EXPECT_EQ(base::lowerCase("PRE\xC7O TBL_MEMBROS"), "pre\xC7o tbl_membros");
    EXPECT_TRUE(base::sameName("DM_dados", "dm_DADOS"));
    EXPECT_FALSE(base::sameName("pre\xE7o", "PRE\xC7O"));
}

}  // namespace
