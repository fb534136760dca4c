// The one entry of every GoogleTest program here: the settings the program
// runs under (no real display, plus any its painel_add_test names), one
// widget application for all its tests, then GoogleTest. A setting the
// caller has made already is left as it is.

#include "support/test_main_settings.hpp"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

int main(int argc, char** argv) {
    for (const char* const* entry = painel_test::mainEnvironment; *entry != nullptr; ++entry) {
        const std::string_view setting = *entry;
        const auto equals = setting.find('=');
        const QByteArray name(setting.data(), static_cast<qsizetype>(equals));
        const QByteArray value(setting.data() + equals + 1,
                               static_cast<qsizetype>(setting.size() - equals - 1));
        if (qEnvironmentVariableIsEmpty(name.constData())) qputenv(name.constData(), value);
    }
    // Tests of the application object itself make one per test.
    std::unique_ptr<QApplication> application;
    if (!painel_test::applicationPerTest) application = std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
