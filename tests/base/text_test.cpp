// Names and blanks by ASCII rules only: the bytes of a Windows code page
// above 0x7F are letters and symbols of the shop's texts, never blanks, and
// their case never changes, whatever locale the process runs under. Stored
// bytes are shown as UTF-8 when they are, else as Windows-1252.

#include "base/text.hpp"

#include <QString>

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
        {"\xA0"
         "x",
         "\xA0"
         "x"},
        {" \xC3\xA0 ", "\xC3\xA0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::trimmed(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Text, CaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(base::upperCase("pre\xE7o tbl_membros"), "PRE\xE7O TBL_MEMBROS");
    EXPECT_EQ(base::lowerCase("PRE\xC7O TBL_MEMBROS"), "pre\xC7o tbl_membros");
    EXPECT_TRUE(base::sameName("DM_dados", "dm_DADOS"));
    EXPECT_FALSE(base::sameName("pre\xE7o", "PRE\xC7O"));
}

TEST(DisplayText, Utf8ElseWindows1252) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"", ""},
        {"Arroz", "Arroz"},
        {"P\xC3\xA3o de A\xC3\xA7\xC3\xBA"
         "car",
         QString::fromUtf8("Pão de Açúcar")},
        {"P\xE3o de A\xE7\xFA"
         "car",
         QString::fromUtf8("Pão de Açúcar")},
        {"\x80 5,00 \x96 \x93"
         "x\x94",
         QString::fromUtf8("€ 5,00 – “x”")},
        {"CHAR   ", "CHAR   "},
        {"\xC3", QString::fromUtf8("Ã")},  // a cut UTF-8 sequence is no UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(base::displayText(c.bytes), c.shown) << c.bytes;
}

}  // namespace
