// The widget tests draw text in the panel's Windows font names; the program
// installs the same substitutes at start-up. Done once the application
// exists, before any test runs.
#include "controls/fonts.hpp"

#include <gtest/gtest.h>

namespace {

class FontSubstitutes final : public ::testing::Environment {
public:
    void SetUp() override { controls::installFontSubstitutes(); }
};

[[maybe_unused]] ::testing::Environment* const fontSubstitutes =
    ::testing::AddGlobalTestEnvironment(new FontSubstitutes);

}  // namespace
