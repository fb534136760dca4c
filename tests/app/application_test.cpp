// Running, the start-up report, stopping and the exit codes, with fakes
// standing in for the panel and the data module, held as main holds them.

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

#include <memory>
#include <string>
#include <vector>

namespace {

using apptest::AppFixture;
using apptest::EFakeDatabase;
using apptest::spinUntil;

// Built, destroyed and released events of the fakes, in order; SetUp clears it so each test starts
// empty.
std::vector<std::string> journal;

struct FakeModule;

// Counts its ticks as the panel's timers would, and notes whether the data
// module was there to serve them.
struct FakePanel : QWidget {
    // A reference to the fixture's module pointer, so every tick sees whether the module exists at
    // that moment.
    const std::unique_ptr<FakeModule>& module;
    QTimer* timer = new QTimer(this);
    int ticks = 0;
    int ticksWithoutModule = 0;
    int rawTicks = 0;
    bool refuseClose = false;

    // The entry goes in before the throw, so a panel that fails to build still leaves "panel
    // built".
    FakePanel(const std::unique_ptr<FakeModule>& moduleOfMain, bool fail) : module(moduleOfMain) {
        journal.push_back("panel built");
        if (fail) throw EFakeDatabase("panel broken");
        connect(timer, &QTimer::timeout, this, [this] {
            ++ticks;
            if (!module) ++ticksWithoutModule;
        });
        // Interval 0 times out whenever the loop has no other events, so ticks show whether the
        // loop is dispatching.
        timer->start(0);
        // Counted apart in rawTicks through timerEvent, so tests can check that both kinds of
        // timer stop.
        startTimer(0);  // a timer of the plain kind
    }
    ~FakePanel() override { journal.push_back("panel destroyed"); }

protected:
    void timerEvent(QTimerEvent*) override {
        ++rawTicks;
        if (!module) ++ticksWithoutModule;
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
    // A member: if FakeModule's constructor throws, this already-built part is still destroyed,
    // giving "connection released" without "module destroyed".
    Part connection{"connection"};

    explicit FakeModule(bool fail) {
        journal.push_back("module built");
        if (fail) throw EFakeDatabase("unavailable database");
    }
    ~FakeModule() { journal.push_back("module destroyed"); }
};

// Holds the panel and the module as main does: built in that order, the
// panel named the main window, destroyed in the reverse order.
class Lifecycle : public AppFixture {
protected:
    void SetUp() override {
        journal.clear();
        AppFixture::SetUp();
    }
    void TearDown() override {
        destroy();
        AppFixture::TearDown();
    }
    // Panel first, then module, as main builds them; a panel that throws leaves the module
    // unbuilt.
    void build(app::Application& a, bool panelFails = false, bool moduleFails = false) {
        buildPanel(a, panelFails);
        buildModule(moduleFails);
    }
    void buildPanel(app::Application& a, bool fails = false) {
        panel = std::make_unique<FakePanel>(module, fails);
        a.setMainWindow(*panel);
    }
    void buildModule(bool fails = false) { module = std::make_unique<FakeModule>(fails); }
    void destroy() {
        // Module before panel, the reverse of building.
        module.reset();
        panel.reset();
    }
    // Closes the main window once the loop runs, as the user would.
    void closeMainWindowSoon() {
        // With the application as context, this runs only once run() has started the event loop.
        QTimer::singleShot(0, application.get(), [this] {
            ASSERT_NE(application->mainWindow(), nullptr);
            application->mainWindow()->close();
        });
    }

    std::unique_ptr<FakePanel> panel;
    std::unique_ptr<FakeModule> module;
};

TEST_F(Lifecycle, TheMainWindowIsTheOneNamed) {
    EXPECT_EQ(application->mainWindow(), nullptr);
    build(*application);
    EXPECT_EQ(application->mainWindow(), panel.get());
    // Gone with its owner, it is no main window any more.
    destroy();
    // The test expects the application to forget its main window when that widget is destroyed.
    EXPECT_EQ(application->mainWindow(), nullptr);
}

TEST_F(Lifecycle, RunShowsTheMainWindowOverTheWholeScreen) {
    build(*application);
    EXPECT_FALSE(panel->isVisible());
    QRect frame;
    bool maximised = false, visible = false;
    // Runs inside the loop after run() has shown the window, and closing the panel ends run().
    QTimer::singleShot(0, application.get(), [&] {
        visible = panel->isVisible();
        maximised = panel->windowState().testFlag(Qt::WindowMaximized);
        frame = panel->frameGeometry();
        panel->close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(maximised);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame must cover the primary screen's available area, not merely carry the maximised
    // flag.
    EXPECT_TRUE(frame.contains(screen)) << frame.width() << "x" << frame.height();
}

TEST_F(Lifecycle, RunLeavesThePanelAndTheModuleToTheirOwnerWhoDestroysTheModuleFirst) {
    build(*application);
    closeMainWindowSoon();
    EXPECT_EQ(application->run(), 0);
    // run() itself destroys neither the panel nor the module.
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built", "module built"}));
    destroy();
    // ~FakeModule's body runs before its member connection is destroyed, hence that order.
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built", "module built", "module destroyed",
                                                 "connection released", "panel destroyed"}));
}

TEST_F(Lifecycle, ClosingAnotherWindowDoesNotEndTheLoop) {
    build(*application);
    QWidget other;  // e.g. an error box
    int ticksAfterOtherClosed = 0;
    QTimer::singleShot(0, application.get(), [&] {
        other.show();
        other.close();
        const int mark = panel->ticks;
        // spinUntil keeps dispatching here, so three more panel ticks prove the loop goes on after
        // the other window closed.
        spinUntil([&] { return panel->ticks >= mark + 3; });
        ticksAfterOtherClosed = panel->ticks - mark;
        panel->close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_GE(ticksAfterOtherClosed, 3);
}

TEST_F(Lifecycle, ARefusedCloseKeepsTheLoopRunning) {
    build(*application);
    panel->refuseClose = true;
    bool stillVisible = false;
    int ticksAfterRefusal = 0;
    QTimer::singleShot(0, application.get(), [&] {
        panel->close();
        const int mark = panel->ticks;
        // The same measure, taken after a close the panel ignored.
        spinUntil([&] { return panel->ticks >= mark + 3; });
        ticksAfterRefusal = panel->ticks - mark;
        stillVisible = panel->isVisible();
        panel->refuseClose = false;
        panel->close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(stillVisible);
    EXPECT_GE(ticksAfterRefusal, 3);
}

TEST_F(Lifecycle, ACloseRequestFromTheWindowSystemEndsTheLoop) {
    // The close request arrives as a window-system event, like a window
    // manager's close button would send it.
    build(*application);
    QTimer::singleShot(0, application.get(), [&] {
        // The native window must exist before it is asked to close.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // Closing the QWindow rather than the widget takes the path a window manager's request
        // does.
        panel->windowHandle()->close();
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Lifecycle, ANormalRunEndsWithExitCodeZero) {
    const int code = app::runPainel(*application, [this](app::Application& a) {
        build(a);
        closeMainWindowSoon();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(journal, (std::vector<std::string>{"panel built", "module built"}));
}

TEST_F(Lifecycle, AFailingModuleEndsWithTheStartupReportAndExitCodeOne) {
    // The -1 starting values tell a box that never opened apart from one that saw no ticks.
    int panelTicksWhileOpen = -1, withoutModule = -1, helperTicks = 0;
    bool panelAliveWhileOpen = false;
    std::vector<std::string> journalWhileOpen;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        // The report runs its own loop; let it dispatch for a while.
        QTimer helper;
        QObject::connect(&helper, &QTimer::timeout, [&] { ++helperTicks; });
        helper.start(0);
        // Both kinds of panel timer are summed, and the test expects none of them to fire while
        // the report is up.
        const int mark = panel->ticks + panel->rawTicks;
        spinUntil([&] { return helperTicks >= 20; });
        panelTicksWhileOpen = panel->ticks + panel->rawTicks - mark;
        // The module never got built, so any tick at all would count here; zero means none ran.
        withoutModule = panel->ticksWithoutModule;
        panelAliveWhileOpen = panel != nullptr;
        journalWhileOpen = journal;
    };
    const int code = app::runPainel(
        *application, [this](app::Application& a) { build(a, false, /*moduleFails=*/true); });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(application->startupFailed());
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_TRUE(boxes->shown[0].startup);
    EXPECT_EQ(boxes->shown[0].caption, "Application Error");
    // An address of eight hex digits, CRLF line ends, and a full stop added after the message.
    const QRegularExpression report(
        "^Exception EFakeDatabase in module test_app at [0-9A-F]{8}\\.\r\n"
        "unavailable database\\.\r\n$");
    EXPECT_TRUE(report.match(boxes->shown[0].text).hasMatch())
        << boxes->shown[0].text.toStdString();
    EXPECT_TRUE(panelAliveWhileOpen);
    EXPECT_EQ(panelTicksWhileOpen, 0);
    EXPECT_EQ(withoutModule, 0);
    // What was built of the module was released before the report opened.
    EXPECT_EQ(journalWhileOpen,
              (std::vector<std::string>{"panel built", "module built", "connection released"}));
    // The panel was never shown, and its timers stay held for its owner to
    // destroy it.
    EXPECT_EQ(journal, journalWhileOpen);
    EXPECT_FALSE(panel->isVisible());
    // The panel's timer must be stopped, though the panel itself is left alive.
    EXPECT_FALSE(panel->timer->isActive());
}

TEST_F(Lifecycle, AFailingPanelEndsStartupBeforeTheModule) {
    const int code = app::runPainel(*application,
                                    [this](app::Application& a) { build(a, /*panelFails=*/true); });
    EXPECT_EQ(code, 1);
    // make_unique threw before the assignment, so panel stays null and build() never reached
    // buildModule.
    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(application->mainWindow(), nullptr);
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
        // Skips the report's first line and its two-character CRLF, to compare only the message
        // line.
        const qsizetype line = text.indexOf("\r\n") + 2;
        EXPECT_EQ(text.mid(line), QString::fromStdString(c.startupLine) + "\r\n") << c.label;
    }
}

TEST_F(Lifecycle, StartupFailuresOfOtherTypesAreReportedToo) {
    app::runPainel(*application,
                   [](app::Application&) { throw std::invalid_argument("bad path"); });
    // A thrown value of no class is still reported, with a generic type name and message.
    app::runPainel(*application, [](app::Application&) { throw 3; });
    ASSERT_EQ(boxes->shown.size(), 2u);
    // Exceptions of the standard library report address 00000000.
    EXPECT_TRUE(boxes->shown[0].text.startsWith(
        "Exception std::invalid_argument in module test_app at 00000000.\r\nbad path.\r\n"));
    EXPECT_EQ(boxes->shown[1].text,
              "Exception Exception in module test_app at 00000000.\r\nUnknown failure.\r\n");
}

TEST_F(Lifecycle, AWindowCloseDuringASlowTickTakesEffectWhenThatTickEnds) {
    build(*application);
    int ticks = 0;
    int ticksAfterClose = 0;
    bool closed = false;
    // A second slot on the panel's timer, running alongside the panel's own counter on each
    // timeout.
    QObject::connect(panel->timer, &QTimer::timeout, panel.get(), [&] {
        ++ticks;
        if (closed) {
            ++ticksAfterClose;
            return;
        }
        if (ticks < 3) return;
        closed = true;
        // The window manager's close, waiting in the queue behind a slow
        // database call while the timers fall due.
        QMetaObject::invokeMethod(
            panel.get(), [this] { panel->close(); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ticksAfterClose, 0) << "a tick ran after the close";
}

// A supervisor's stop signal, read on the loop's thread as the program reads
// it; raised here, it waits blocked until the loop looks.
class Stopping : public Lifecycle {
protected:
    void SetUp() override {
        // Blocked before the application is made, so the signals raised below stay pending for the
        // watcher instead of ending the test process.
        app::blockTerminationSignals();
        Lifecycle::SetUp();
        // The watcher's callback asks the application to stop, as the program does.
        app::watchTerminationSignals(application.get(), [this] { application->requestStop(); });
    }
};

TEST_F(Stopping, AStopDuringASlowTickTakesEffectWhenThatTickEnds) {
    build(*application);
    int ticks = 0;
    int ticksAfterStop = 0;
    bool stopped = false;
    QObject::connect(panel->timer, &QTimer::timeout, panel.get(), [&] {
        ++ticks;
        if (stopped) {
            ++ticksAfterStop;
            return;
        }
        if (ticks < 3) return;
        stopped = true;
        // Pending until this slot returns, since the signal is blocked and read only on the loop's
        // thread.
        std::raise(SIGTERM);
        // A slow database call: both timers fall due meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    EXPECT_EQ(application->run(), 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ticksAfterStop, 0) << "a tick ran after the stop";
    // Stopping halts the timer but leaves the panel to its owner.
    EXPECT_FALSE(panel->timer->isActive()) << "held until its owner destroys it";
}

TEST_F(Stopping, AStopBeforeTheLoopEndsWithoutShowingThePanel) {
    build(*application);
    // The stop is pending before run(), so the test expects the loop to end before the panel is
    // ever shown.
    std::raise(SIGINT);
    bool shown = false;
    QTimer::singleShot(0, application.get(), [&] { shown = panel->isVisible(); });
    EXPECT_EQ(application->run(), 0);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->timer->isActive());
}

TEST_F(Stopping, AStopWhileABoxIsUpClosesItAndEndsTheLoop) {
    build(*application);
    boxes->whileOpen = [](const apptest::ShownBox&) {
        // The test expects SIGHUP to stop the application just as SIGTERM and SIGINT do.
        std::raise(SIGHUP);
        // The box's own loop sees the stop.
        spinUntil([] { return app::Application::instance()->stopping(); });
    };
    QTimer::singleShot(0, application.get(),
                       [] { base::reportFailure(std::make_exception_ptr(EFakeDatabase("lost"))); });
    EXPECT_EQ(application->run(), 0);
    EXPECT_EQ(boxes->shown.size(), 1u);
    // The stop closes the open box through closeAll, exactly once.
    EXPECT_EQ(boxes->closedAll, 1);
}

TEST_F(Stopping, AStopBeforeTheStartupReportSkipsItAndEndsWithOne) {
    const int code = app::runPainel(*application, [this](app::Application& a) {
        buildPanel(a);
        std::raise(SIGTERM);
        // The module then fails with a stop already pending, and the test expects no report and
        // exit code 1.
        buildModule(/*fails=*/true);
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_FALSE(panel->timer->isActive());
}

TEST_F(Stopping, AStopWhileTheStartupReportIsUpEndsWithOne) {
    boxes->whileOpen = [](const apptest::ShownBox&) {
        std::raise(SIGTERM);
        spinUntil([] { return app::Application::instance()->stopping(); });
    };
    const int code = app::runPainel(
        *application, [this](app::Application& a) { build(a, false, /*moduleFails=*/true); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(boxes->shown.size(), 1u);
    // The stop closes the startup report, and the run still ends with code 1 since the start-up
    // failed.
    EXPECT_EQ(boxes->closedAll, 1);
}

}  // namespace
