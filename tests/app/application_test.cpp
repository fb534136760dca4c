// Creating the forms, running, shutting down and the exit codes, with fake
// forms standing in for the panel and the data module.

#include "app/app_fixture.hpp"
#include "app/ending_cases.hpp"

#include "app/startup.hpp"
#include "app/termination_signals.hpp"

#include <QCloseEvent>
#include <QScreen>
#include <QTest>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <stdexcept>
#include <thread>

#include <string>
#include <vector>

namespace {

using apptest::AppFixture;
using apptest::EFakeDatabase;
using apptest::spinUntil;

std::vector<std::string> journal;

struct FakePanel;
struct FakeModule;
FakePanel* frmFake = nullptr;
FakeModule* dmFake = nullptr;

// Counts its ticks as the panel's timers would, and notes whether the data
// module was there to serve them.
struct FakePanel : QWidget {
    QTimer* timer = new QTimer(this);
    int ticks = 0;
    int ticksWithoutModule = 0;
    int rawTicks = 0;
    bool reachableWhileBuilt = false;
    bool refuseClose = false;

    explicit FakePanel(bool fail = false) {
        reachableWhileBuilt = frmFake == this;
        journal.push_back("panel built");
        if (fail) throw EFakeDatabase("panel broken");
        connect(timer, &QTimer::timeout, this, [this] {
            ++ticks;
            if (!dmFake) ++ticksWithoutModule;
        });
        timer->start(0);
        startTimer(0);  // a timer of the plain kind
    }
    ~FakePanel() override { journal.push_back("panel destroyed"); }

protected:
    void timerEvent(QTimerEvent*) override {
        ++rawTicks;
        if (!dmFake) ++ticksWithoutModule;
    }
    void closeEvent(QCloseEvent* e) override {
        if (refuseClose) e->ignore();
    }
};

// A data module is no widget.
struct Part {
    std::string name;
    explicit Part(std::string n) : name(std::move(n)) {}
    ~Part() { journal.push_back(name + " released"); }
};

struct FakeModule {
    Part connection{"connection"};
    bool reachableWhileBuilt = false;
    bool throwOnDestroy = false;

    explicit FakeModule(bool fail = false) {
        reachableWhileBuilt = dmFake == this;
        journal.push_back("module built");
        if (fail) throw EFakeDatabase("unavailable database");
    }
    ~FakeModule() noexcept(false) {
        journal.push_back("module destroyed");
        if (throwOnDestroy) throw EFakeDatabase("commit failed");
    }
};

class Lifecycle : public AppFixture {
protected:
    void SetUp() override {
        journal.clear();
        frmFake = nullptr;
        dmFake = nullptr;
        AppFixture::SetUp();
    }
    // Closes the main window once the loop runs, as the user would.
    void closeMainWindowSoon() {
        QTimer::singleShot(0, application.get(), [this] {
            ASSERT_NE(application->mainWindow(), nullptr);
            application->mainWindow()->close();
        });
    }
};

TEST_F(Lifecycle, ReferencesAreSetBeforeConstructionBegins) {
    FakePanel& panel = application->createForm(frmFake);
    FakeModule& module = application->createForm(dmFake);
    EXPECT_TRUE(panel.reachableWhileBuilt);
    EXPECT_TRUE(module.reachableWhileBuilt);
    EXPECT_EQ(frmFake, &panel);
    EXPECT_EQ(dmFake, &module);
}

TEST_F(Lifecycle, AFailingConstructionLeavesANullReferenceAndPropagates) {
    application->createForm(frmFake);
    EXPECT_THROW(application->createForm(dmFake, true), EFakeDatabase);
    EXPECT_EQ(dmFake, nullptr);
    // What was built of it is released; its own destructor never ran.
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built", "module built",
                                                 "connection released"}));
    EXPECT_NE(frmFake, nullptr);
}

TEST_F(Lifecycle, TheFirstWidgetCreatedIsTheMainWindow) {
    FakeModule& module = application->createForm(dmFake);
    (void)module;
    EXPECT_EQ(application->mainWindow(), nullptr);
    FakePanel& panel = application->createForm(frmFake);
    // Outlives the application, as references handed to createForm must.
    static FakePanel* second = nullptr;
    application->createForm(second);
    EXPECT_EQ(application->mainWindow(), &panel);
}

TEST_F(Lifecycle, RunShowsTheMainWindowOverTheWholeScreen) {
    FakePanel& panel = application->createForm(frmFake);
    application->createForm(dmFake);
    EXPECT_FALSE(panel.isVisible());
    QRect frame;
    bool maximised = false, visible = false;
    QTimer::singleShot(0, application.get(), [&] {
        visible = panel.isVisible();
        maximised = panel.windowState().testFlag(Qt::WindowMaximized);
        frame = panel.frameGeometry();
        panel.close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(maximised);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(frame.contains(screen)) << frame.width() << "x" << frame.height();
}

TEST_F(Lifecycle, ShutdownDestroysTheModuleBeforeThePanelAndClearsTheReferences) {
    application->createForm(frmFake);
    application->createForm(dmFake);
    closeMainWindowSoon();
    EXPECT_EQ(application->run(), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built", "module built",
                                                 "module destroyed", "connection released",
                                                 "panel destroyed"}));
    EXPECT_EQ(frmFake, nullptr);
    EXPECT_EQ(dmFake, nullptr);
}

TEST_F(Lifecycle, AFailureWhileShuttingDownIsIgnored) {
    application->createForm(frmFake);
    application->createForm(dmFake).throwOnDestroy = true;
    closeMainWindowSoon();
    EXPECT_EQ(application->run(), 0);
    EXPECT_EQ(journal.back(), "panel destroyed");
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(Lifecycle, ClosingAnotherWindowDoesNotEndTheLoop) {
    FakePanel& panel = application->createForm(frmFake);
    application->createForm(dmFake);
    QWidget other;  // e.g. an error box
    int ticksAfterOtherClosed = 0;
    QTimer::singleShot(0, application.get(), [&] {
        other.show();
        other.close();
        const int mark = panel.ticks;
        spinUntil([&] { return panel.ticks >= mark + 3; });
        ticksAfterOtherClosed = panel.ticks - mark;
        panel.close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_GE(ticksAfterOtherClosed, 3);
}

TEST_F(Lifecycle, ARefusedCloseKeepsTheLoopRunning) {
    FakePanel& panel = application->createForm(frmFake);
    application->createForm(dmFake);
    panel.refuseClose = true;
    bool stillVisible = false;
    int ticksAfterRefusal = 0;
    QTimer::singleShot(0, application.get(), [&] {
        panel.close();
        const int mark = panel.ticks;
        spinUntil([&] { return panel.ticks >= mark + 3; });
        ticksAfterRefusal = panel.ticks - mark;
        stillVisible = panel.isVisible();
        panel.refuseClose = false;
        panel.close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(stillVisible);
    EXPECT_GE(ticksAfterRefusal, 3);
}

TEST_F(Lifecycle, ACloseRequestFromTheWindowSystemEndsTheLoop) {
    // The close request arrives as a window-system event, like a window
    // manager's close button would send it.
    FakePanel& panel = application->createForm(frmFake);
    application->createForm(dmFake);
    QTimer::singleShot(0, application.get(), [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.windowHandle()->close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_EQ(frmFake, nullptr);
}

TEST_F(Lifecycle, ANormalRunEndsWithExitCodeZero) {
    const int code = app::runPainel(*application, [this](app::Application& a) {
        a.createForm(frmFake);
        a.createForm(dmFake);
        closeMainWindowSoon();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(journal.back(), "panel destroyed");
}

TEST_F(Lifecycle, AFailingModuleEndsWithTheStartupReportAndExitCodeOne) {
    int panelTicksWhileOpen = -1, withoutModule = -1, helperTicks = 0;
    bool panelAliveWhileOpen = false;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        // The report runs its own loop; let it dispatch for a while.
        QTimer helper;
        QObject::connect(&helper, &QTimer::timeout, [&] { ++helperTicks; });
        helper.start(0);
        const int mark = frmFake->ticks + frmFake->rawTicks;
        spinUntil([&] { return helperTicks >= 20; });
        panelTicksWhileOpen = frmFake->ticks + frmFake->rawTicks - mark;
        withoutModule = frmFake->ticksWithoutModule;
        panelAliveWhileOpen = frmFake != nullptr;
    };
    const int code = app::runPainel(*application, [](app::Application& a) {
        a.createForm(frmFake);
        a.createForm(dmFake, true);
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(application->startupFailed());
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_TRUE(boxes->shown[0].startup);
    EXPECT_EQ(boxes->shown[0].caption, "Application Error");
    const QRegularExpression report(
        "^Exception EFakeDatabase in module test_app at [0-9A-F]{8}\\.\r\n"
        "unavailable database\\.\r\n$");
    EXPECT_TRUE(report.match(boxes->shown[0].text).hasMatch())
        << boxes->shown[0].text.toStdString();
    EXPECT_TRUE(panelAliveWhileOpen);
    EXPECT_EQ(panelTicksWhileOpen, 0);
    EXPECT_EQ(withoutModule, 0);
    // After OK the panel is gone too; it was never shown.
    EXPECT_EQ(frmFake, nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built", "module built",
                                                 "connection released", "panel destroyed"}));
}

TEST_F(Lifecycle, AFailingPanelEndsStartupBeforeTheModule) {
    const int code = app::runPainel(*application, [](app::Application& a) {
        a.createForm(frmFake, true);
        a.createForm(dmFake);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(frmFake, nullptr);
    EXPECT_EQ(dmFake, nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built"}));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_TRUE(boxes->shown[0].text.endsWith("\r\npanel broken.\r\n"));
}

TEST_F(Lifecycle, StartupReportEndsTheMessageLikeThisTable) {
    for (const apptest::EndingCase& c : apptest::endingCases) {
        boxes->shown.clear();
        app::runPainel(*application, [&](app::Application&) { throw EFakeDatabase(c.message); });
        ASSERT_EQ(boxes->shown.size(), 1u) << c.label;
        const QString& text = boxes->shown[0].text;
        const qsizetype line = text.indexOf("\r\n") + 2;
        EXPECT_EQ(text.mid(line), QString::fromStdString(c.startupLine) + "\r\n") << c.label;
    }
}

TEST_F(Lifecycle, StartupFailuresOfOtherTypesAreReportedToo) {
    app::runPainel(*application, [](app::Application&) { throw std::invalid_argument("bad path"); });
    app::runPainel(*application, [](app::Application&) { throw 3; });
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_TRUE(boxes->shown[0].text.startsWith(
        "Exception std::invalid_argument in module test_app at 00000000.\r\nbad path.\r\n"));
    EXPECT_EQ(boxes->shown[1].text,
              "Exception Exception in module test_app at 00000000.\r\nUnknown failure.\r\n");
}

// A supervisor's stop signal, read on the loop's thread as the program reads
// it; raised here, it waits blocked until the loop looks.
class Stopping : public Lifecycle {
protected:
    void SetUp() override {
        app::blockTerminationSignals();
        Lifecycle::SetUp();
        app::watchTerminationSignals(application.get(), [this] { application->requestStop(); });
    }
};

TEST_F(Stopping, AStopDuringASlowTickTakesEffectWhenThatTickEnds) {
    FakePanel& panel = application->createForm(frmFake);
    application->createForm(dmFake);
    int ticks = 0;
    int ticksAfterStop = 0;
    bool stopped = false;
    QObject::connect(panel.timer, &QTimer::timeout, &panel, [&] {
        ++ticks;
        if (stopped) {
            ++ticksAfterStop;
            return;
        }
        if (ticks < 3) return;
        stopped = true;
        std::raise(SIGTERM);
        // A slow database call: both timers fall due meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ticksAfterStop, 0) << "a tick ran after the stop";
    EXPECT_EQ(journal.back(), "panel destroyed");
    EXPECT_EQ(dmFake, nullptr);
}

TEST_F(Stopping, AStopBeforeTheLoopEndsWithoutShowingThePanel) {
    FakePanel& panel = application->createForm(frmFake);
    application->createForm(dmFake);
    std::raise(SIGINT);
    bool shown = false;
    QTimer::singleShot(0, application.get(), [&] { shown = panel.isVisible(); });
    EXPECT_EQ(application->run(), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(dmFake, nullptr);
}

TEST_F(Stopping, AStopWhileABoxIsUpClosesItAndEndsTheLoop) {
    application->createForm(frmFake);
    application->createForm(dmFake);
    boxes->whileOpen = [](const apptest::ShownBox&) {
        std::raise(SIGHUP);
        // The box's own loop sees the stop.
        spinUntil([] { return app::Application::instance()->stopping(); });
    };
    QTimer::singleShot(0, application.get(),
                       [] { base::reportFailure(std::make_exception_ptr(EFakeDatabase("lost"))); });
    EXPECT_EQ(application->run(), 0);
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->closedAll, 1);
}

TEST_F(Stopping, AStopBeforeTheStartupReportSkipsItAndEndsWithOne) {
    const int code = app::runPainel(*application, [](app::Application& a) {
        a.createForm(frmFake);
        std::raise(SIGTERM);
        a.createForm(dmFake, true);
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(frmFake, nullptr);
}

TEST_F(Stopping, AStopWhileTheStartupReportIsUpEndsWithOne) {
    boxes->whileOpen = [](const apptest::ShownBox&) {
        std::raise(SIGTERM);
        spinUntil([] { return app::Application::instance()->stopping(); });
    };
    const int code = app::runPainel(*application, [](app::Application& a) {
        a.createForm(frmFake);
        a.createForm(dmFake, true);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->closedAll, 1);
}

}  // namespace
