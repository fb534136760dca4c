#pragma once
// A fresh application per test, with its boxes going to a recorder.

#include "app/application.hpp"
#include "app/box_presenter.hpp"

#include "base/exception.hpp"
#include "support/event_loop.hpp"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace apptest {

BASE_DECLARE_EXCEPTION(EFakeDatabase, base::Exception);

struct ShownBox {
    QString caption;
    QString text;
    bool startup = false;
};

// Stands in for the message boxes. A box "stays open" for as long as
// whileOpen runs; a nested event loop there lets ticks go on meanwhile.
class RecordingPresenter final : public app::BoxPresenter {
public:
    std::vector<ShownBox> shown;
    std::function<void(const ShownBox&)> whileOpen;
    int open = 0;
    int mostOpen = 0;

    void showError(const QString& caption, const QString& text) override {
        present({caption, text, false});
    }
    void showStartupError(const QString& caption, const QString& text) override {
        present({caption, text, true});
    }
    void closeAll() override { ++closedAll; }
    int closedAll = 0;
    void dismissError(const QString& text) override { dismissed.push_back(text); }
    std::vector<QString> dismissed;

private:
    void present(ShownBox box) {
        shown.push_back(box);
        ++open;
        mostOpen = std::max(mostOpen, open);
        if (whileOpen) whileOpen(box);
        --open;
    }
};

using painel_test::spinUntil;

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto presenter = std::make_unique<RecordingPresenter>();
        boxes = presenter.get();
        application = std::make_unique<app::Application>(argc, argv, std::move(presenter));
    }
    void TearDown() override { application.reset(); }

    static inline int argc = 1;
    static inline char programName[] = "test_app";
    static inline char* argv[] = {programName, nullptr};

    RecordingPresenter* boxes = nullptr;
    std::unique_ptr<app::Application> application;
};

}  // namespace apptest
