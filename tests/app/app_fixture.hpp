#pragma once
// A fresh application per test, with its boxes going to a recorder.

#include "app/application.hpp"
#include "app/box_presenter.hpp"

#include "base/exception.hpp"
#include "base/failure_report.hpp"
#include "support/event_loop.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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
    int closedAll = 0;
    // The texts and the ids of the boxes dismissed, in order.
    std::vector<QString> dismissed;
    std::vector<app::BoxId> dismissedIds;
    // The id each error box got, in the order shown.
    std::vector<app::BoxId> ids;

    app::BoxId showError(const QString& caption, const QString& text) override {
        const ShownBox box{caption, text, false};
        shown.push_back(box);
        ids.push_back(++lastId_);
        byId_.emplace(lastId_, box);
        return lastId_;
    }
    void waitUntilClosed(app::BoxId id) override {
        const auto found = byId_.find(id);
        if (found == byId_.end()) return;
        const ShownBox box = found->second;
        stayOpen(box);
        byId_.erase(id);
    }
    void dismissError(app::BoxId id) override {
        dismissedIds.push_back(id);
        if (const auto found = byId_.find(id); found != byId_.end())
            dismissed.push_back(found->second.text);
    }
    void showStartupError(const QString& caption, const QString& text) override {
        shown.push_back({caption, text, true});
        stayOpen(shown.back());
    }
    void closeAll() override { ++closedAll; }

private:
    void stayOpen(ShownBox box) {
        ++open;
        mostOpen = std::max(mostOpen, open);
        if (whileOpen) whileOpen(box);
        --open;
    }
    app::BoxId lastId_ = 0;
    std::map<app::BoxId, ShownBox> byId_;  // open error boxes
};

using painel_test::spinUntil;

// A timer's tick through guardedTick, as the panel's ticks run, failing
// (by raise, an EFakeDatabase of message unless set) while failing(run)
// says so; run counts from 1.
struct FailingTick {
    QTimer timer;
    int runs = 0;
    std::function<bool(int)> failing = [](int) { return false; };
    std::function<void()> raise;
    explicit FailingTick(const char* message, const char* name = "test tick")
        : raise([message] { throw EFakeDatabase(message); }) {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, name] {
            base::guardedTick({&timer, name}, [&] {
                ++runs;
                if (failing(runs)) raise();
            });
        });
        // Apart enough for a failure's box to open before the next run.
        timer.start(20);
    }
};

// The journal's lines and STATUS texts of an application, as they go out.
struct Told {
    std::vector<std::string> lines;
    std::vector<std::string> status;

    explicit Told(app::Application& application) {
        application.reporter().journal().redirect(
            [this](std::string_view line) { lines.emplace_back(line); },
            [this](std::string_view text) { status.emplace_back(text); },
            [] { return QDateTime::currentDateTime(); });
    }
    std::size_t linesStarting(std::string_view prefix) const {
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.starts_with(prefix); }));
    }
};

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
