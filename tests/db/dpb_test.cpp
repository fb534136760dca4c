// The connection request built from parameter lines, byte for byte, and its
// errors. Connecting with such lines is covered in connection_test.

#include "db/dpb.hpp"
#include "db/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A block item is a code byte, a length byte and the value's bytes; the length is cast to char, so
// a value over 255 would not fit, which is why a 256-byte password must fail.
std::string item(int code, const std::string& value) {
    return std::string(1, static_cast<char>(code)) + static_cast<char>(value.size()) + value;
}

// Every expected block starts with this single version byte, even with no lines.
const std::string kVersion(1, '\x01');
constexpr int kUserName = 28;
constexpr int kPassword = 29;

struct BlockCase {
    const char* what;
    Lines lines;
    std::string expected;
};

// Lets gtest print a failing case by its description instead of its bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.what; }

class DpbBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(DpbBlock, BuildsTheBlock) {
    EXPECT_EQ(db::buildDpb(GetParam().lines), GetParam().expected) << GetParam().what;
}

// Names are matched without regard to case, with or without the isc_dpb_ prefix. A value is split
// at the first "=" and kept untrimmed. A line with no "=" or a blank name is skipped without
// error, and items keep the order of their lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, DpbBlock,
    testing::Values(
        BlockCase{"shipped",
                  {"user_name=sysdba", "password=abcdefghi"},
                  kVersion + item(kUserName, "sysdba") + item(kPassword, "abcdefghi")},
        BlockCase{"capitals", {"USER_NAME=sysdba"}, kVersion + item(kUserName, "sysdba")},
        BlockCase{"prefix", {"isc_dpb_user_name=sysdba"}, kVersion + item(kUserName, "sysdba")},
        BlockCase{"prefix in capitals",
                  {"ISC_DPB_User_Name=sysdba"},
                  kVersion + item(kUserName, "sysdba")},
        BlockCase{"blank after =", {"user_name= sysdba"}, kVersion + item(kUserName, " sysdba")},
        BlockCase{"value kept untrimmed",
                  {"user_name=sys dba  "},
                  kVersion + item(kUserName, "sys dba  ")},
        BlockCase{"value with =", {"password=a=b"}, kVersion + item(kPassword, "a=b")},
        BlockCase{"empty password",
                  {"user_name=sysdba", "password="},
                  kVersion + item(kUserName, "sysdba") + item(kPassword, "")},
        BlockCase{"line without =", {"user_name", "password=x"}, kVersion + item(kPassword, "x")},
        BlockCase{"empty name", {"=sysdba"}, kVersion},
        BlockCase{"blank name", {"   =sysdba", ""}, kVersion},
        BlockCase{"order kept",
                  {"password=x", "user_name=u"},
                  kVersion + item(kPassword, "x") + item(kUserName, "u")},
        BlockCase{"numbers little-endian",
                  {"sql_dialect=3", "num_buffers=260"},
                  kVersion + std::string("\x3f\x04\x03\x00\x00\x00", 6) +
                      std::string("\x05\x04\x04\x01\x00\x00", 6)},
        BlockCase{"no lines", {}, kVersion}),
    [](const auto& paramInfo) {
        // Test names may hold only letters, digits and underscores, so "prefix in capitals"
        // becomes prefix_in_capitals.
        std::string name = paramInfo.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

struct ErrorCase {
    Lines lines;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.message; }

class DpbError : public testing::TestWithParam<ErrorCase> {};

TEST_P(DpbError, IsAClientError) {
    try {
        db::buildDpb(GetParam().lines);
        // Every error case has at least one line, so front() is never called on an empty vector.
        FAIL() << "no error for " << GetParam().lines.front();
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(), GetParam().message);
        EXPECT_STREQ(e.kind(), "EIBClientError");
    }
}

// Blanks are not trimmed from names, so they make unknown names. Known items not sent are named in
// their prefixed lower-case form, as "DAMAGED" becomes isc_dpb_damaged. The first bad line wins,
// and 256 bytes do not fit the length byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, DpbError,
    testing::Values(
        // A blank before the name makes it another name, quoted as written.
        ErrorCase{{" user_name=sysdba"}, "DPB Constant ( user_name) is unknown"},
        ErrorCase{{"user_name =sysdba"}, "DPB Constant (user_name ) is unknown"},
        ErrorCase{{"User_Nome=sysdba"}, "DPB Constant (User_Nome) is unknown"},
        ErrorCase{{"isc_dpb_nothing=1"}, "DPB Constant (isc_dpb_nothing) is unknown"},
        // Documented items this connection does not send.
        ErrorCase{{"DAMAGED=1"}, "DPB Constant (isc_dpb_damaged) is unsupported"},
        ErrorCase{{"isc_dpb_activate_shadow="},
                  "DPB Constant (isc_dpb_activate_shadow) is unsupported"},
        // The error comes at the first bad line, before anything is built.
        ErrorCase{{"user_name=a", "trace=1", "bogus=2"},
                  "DPB Constant (isc_dpb_trace) is unsupported"},
        ErrorCase{{"num_buffers=many"}, "'many' is not a valid integer value"},
        ErrorCase{{"password=" + std::string(256, 'x')},
                  "DPB value of isc_dpb_password is too long"}));

}  // namespace
