/*
 * Tests the text side of failure reporting: how the error box and the start-up report end a
 * message, how the report fills its template and cuts it to 1,023 characters, how describeFailure
 * reads each kind of exception, and how stored bytes are decoded. Both ending tests read the same
 * table from ending_cases.hpp, so a case added there is checked against both texts.
 * EIBInterBaseError is declared here on base::Exception, so a real throw gives a kind name and a
 * raise site to compare. Expected texts are built from bytes with u8, so the UTF-8 and
 * Windows-1252 cases compare as characters.
 */
#include "app/failure_text.hpp"

#include "base/exception.hpp"
#include "base/text.hpp"
#include "app/ending_cases.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <stdexcept>

namespace {

using apptest::EndingCase;

// Declared on base::Exception; the tests expect "EIBInterBaseError" as its kind and compare its
// siteCode() with the address the report prints.
BASE_DECLARE_EXCEPTION(EIBInterBaseError, base::Exception);

// The explicit length makes QString take every byte, including a NUL, rather than stopping at the
// first one.
QString u8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

class MessageEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(MessageEnding, ErrorBoxAppendsAStopOnlyAboveTheStopsCode) {
    const EndingCase& c = GetParam();
    EXPECT_EQ(app::errorBoxText(c.message), u8(c.errorBox));
}

TEST_P(MessageEnding, StartupReportAppendsAStopAfterAnythingButAStop) {
    const EndingCase& c = GetParam();
    // 0x12AB must come out as eight uppercase hex digits, "000012AB", and each of the two lines
    // must end in CR LF.
    const QString text = app::startupReportText("EIBInterBaseError", "painel", 0x12AB, c.message);
    EXPECT_EQ(text, "Exception EIBInterBaseError in module painel at 000012AB.\r\n" +
                        u8(c.startupLine) + "\r\n");
}

// A case is named after its label, with every character that is not a letter or digit turned into
// '_', so "full stop" runs as "full_stop".
INSTANTIATE_TEST_SUITE_P(Endings, MessageEnding, ::testing::ValuesIn(apptest::endingCases),
                         [](const auto& paramInfo) {
                             std::string name;
                             for (char ch : std::string(paramInfo.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(StartupReport, FillsTheTemplateInOrder) {
    EXPECT_EQ(app::startupReportText("EIBClientError", "painel", 0xDEADBEEF,
                                     "Unable to load libfbclient.so.2"),
              "Exception EIBClientError in module painel at DEADBEEF.\r\n"
              "Unable to load libfbclient.so.2.\r\n");
    // An empty message leaves its line empty, with no stop.
    EXPECT_EQ(app::startupReportText("EAbort", "x", 0, ""),
              "Exception EAbort in module x at 00000000.\r\n\r\n");
}

TEST(StartupReport, KeepsPercentSignsOfTheMessageLiteral) {
    EXPECT_EQ(app::startupReportText("E", "m", 1, "100% %s %p %1"),
              "Exception E in module m at 00000001.\r\n100% %s %p %1.\r\n");
}

// The head is 38 characters and the tail ".\r\n" is 3, so fits holds 1023 - 38 - 3 = 982 'a'. One
// more 'b' makes 1,024 characters and the final '\n' is dropped. For 5,000 'z' only 985 remain
// after the head, and neither the stop nor the line end survives.
TEST(StartupReport, IsCutTo1023Characters) {
    const QString head = "Exception E in module m at 00000000.\r\n";
    const QString tail = ".\r\n";
    // Exactly 1,023 stays whole, one more loses its last character.
    const std::string fits(1023 - head.size() - tail.size(), 'a');
    const QString whole = app::startupReportText("E", "m", 0, fits);
    EXPECT_EQ(whole.size(), 1023);
    EXPECT_TRUE(whole.endsWith(tail));

    const QString cut = app::startupReportText("E", "m", 0, fits + 'b');
    EXPECT_EQ(cut.size(), 1023);
    EXPECT_EQ(cut, head + QString::fromStdString(fits) + "b.\r");

    const QString huge = app::startupReportText("E", "m", 0, std::string(5000, 'z'));
    EXPECT_EQ(huge, head + QString(1023 - head.size(), u'z'));
}

// 1,000 faces are 2,000 UTF-16 units, but the limit counts code points: 38 from the head plus 985
// faces. The last unit must not be a high surrogate left without its partner.
TEST(StartupReport, CutCountsCharactersAndNeverSplitsOne) {
    const QString head = "Exception E in module m at 00000000.\r\n";
    // U+1F600 is one character of two UTF-16 units (four UTF-8 bytes).
    std::string faces;
    for (int i = 0; i < 1000; ++i) faces += "\xF0\x9F\x98\x80";
    const QString text = app::startupReportText("E", "m", 0, faces);
    EXPECT_EQ(text.toUcs4().size(), 1023);
    EXPECT_TRUE(text.startsWith(head));
    EXPECT_FALSE(text.back().isHighSurrogate());
}

// The address is checked by capturing exactly eight uppercase hex digits and comparing their value
// with the exception's own siteCode().
TEST(StartupReport, NamesTheRaiseSiteOfARealFailure) {
    auto raise = [] { throw EIBInterBaseError("unavailable database"); };
    try {
        raise();
        FAIL() << "nothing raised";
    } catch (const base::Exception& e) {
        const app::FailureInfo info = app::describeFailure(std::current_exception());
        const QString text =
            app::startupReportText(info.kind, "painel", info.siteCode, info.message);
        const auto match =
            QRegularExpression(
                "^Exception EIBInterBaseError in module painel at ([0-9A-F]{8})\\.\r\n"
                "unavailable database\\.\r\n$")
                .match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_EQ(match.captured(1).toUInt(nullptr, 16), e.siteCode());
    }
}

// Covers each path: the project's own exceptions keep their name and raise site; EAbort is silent;
// standard exceptions get a qualified std:: name and site 0; a thrown non-exception and a null
// pointer both become the generic kind "Exception", neither of them silent.
TEST(DescribeFailure, ReadsEveryKindOfFailure) {
    const EIBInterBaseError raised("lost");
    const auto ours = app::describeFailure(std::make_exception_ptr(raised));
    EXPECT_EQ(ours.kind, "EIBInterBaseError");
    EXPECT_EQ(ours.message, "lost");
    EXPECT_FALSE(ours.silent);
    EXPECT_EQ(ours.siteCode, raised.siteCode());

    const auto abort = app::describeFailure(std::make_exception_ptr(base::EAbort("")));
    EXPECT_TRUE(abort.silent);
    EXPECT_EQ(abort.kind, "EAbort");

    const auto standard =
        app::describeFailure(std::make_exception_ptr(std::out_of_range("index 7")));
    EXPECT_EQ(standard.kind, "std::out_of_range");
    EXPECT_EQ(standard.message, "index 7");
    EXPECT_EQ(standard.siteCode, 0u);

    const auto unknown = app::describeFailure(std::make_exception_ptr(42));
    EXPECT_EQ(unknown.kind, "Exception");
    EXPECT_EQ(unknown.message, app::unknownFailureMessage);

    const auto none = app::describeFailure(nullptr);
    EXPECT_EQ(none.kind, "Exception");
    EXPECT_FALSE(none.silent);
}

// Both boxes read a failure's bytes as a control reads stored text: valid
// UTF-8 as such, anything else as Windows-1252, where 0x80 is the euro sign.
TEST(BoxTexts, ReadBytesAsTheControlsDo) {
    // what labels the trace, bytes is the raw input, and shown is the text a control would display
    // for those bytes.
    struct Case {
        const char* what;
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"plain ASCII", "lost connection", "lost connection"},
        {"valid UTF-8", "S\xC3\xA3o Paulo", u8("S\xC3\xA3o Paulo")},
        {"Windows-1252", "S\xE3o Paulo", u8("S\xC3\xA3o Paulo")},
        {"0x80, the euro sign", "total \x80 5", u8("total \xE2\x82\xAC 5")},
        {"a NUL byte", std::string("a\0b", 3), QStringView(u"a\0b", 3).toString()},
    };
    // Each case is checked three ways: plain decoding, the error box (which adds a stop), and the
    // start-up report, which gets the same bytes as both kind and message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base::displayText(c.bytes), c.shown) << "as a control shows it";
        EXPECT_EQ(app::errorBoxText(c.bytes), c.shown + ".");
        EXPECT_EQ(
            app::startupReportText(c.bytes, "painel", 0, c.bytes),
            "Exception " + c.shown + " in module painel at 00000000.\r\n" + c.shown + ".\r\n");
    }
}

}  // namespace
