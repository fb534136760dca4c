#include "app/application_title.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct TitleCase {
    const char* path;
    const char* title;
};

class ApplicationTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, FollowsTheProgramFileName) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(app::applicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
        << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitle,
    ::testing::Values(TitleCase{"Painel", "Painel"},
                      // The first character is left as it is, whatever its case.
                      TitleCase{"painel", "painel"}, TitleCase{"/usr/local/bin/PAINEL", "Painel"},
                      TitleCase{"COUNTER", "Counter"}, TitleCase{"COUNTER.EXE", "Counter"},
                      // Cut before the first point, not the last.
                      TitleCase{"Shop.Display.exe", "Shop"}, TitleCase{"Shop.Display", "Shop"},
                      // A point in a folder name does not count.
                      TitleCase{"/opt/shop.v2/COUNTER.EXE", "Counter"},
                      TitleCase{"./pAINEL", "painel"}, TitleCase{"mIxEd_Name-2", "mixed_name-2"},
                      // The first character stays as it is, the rest follow
                      // the case rules beyond ASCII too.
                      TitleCase{"\xC3\x89"
                                "CRAN.bin",
                                "\xC3\x89"
                                "cran"},
                      TitleCase{"\xC3\xA9"
                                "CRAN",
                                "\xC3\xA9"
                                "cran"},
                      TitleCase{"x", "x"}, TitleCase{".hidden", ""}, TitleCase{"", ""}),
    // Named by position and path, so a case keeps its name from build to build.
    [](const ::testing::TestParamInfo<TitleCase>& paramInfo) {
        std::string name = std::to_string(paramInfo.index) + "_";
        for (const char ch : std::string(paramInfo.param.path))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
