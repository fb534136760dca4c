// The ticket number read live and the chime, driven tick by tick against a
// real database (embedded, and on the tests' server), with a second
// connection committing numbers as the counter's program does.

#include "db/fixture.hpp"
#include "tools/painel_db/schema.hpp"

#include "panel/ticks/panel_harness.hpp"
#include "support/event_loop.hpp"
#include "support/failure_recorder.hpp"

#include "panel/chime.hpp"
#include "panel/live_ticket.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

class CountingCall : public panel::TicketCall {
public:
    explicit CountingCall(int& plays) : plays_(plays) {}
    void call(const QString&) override { ++plays_; }
    bool idle() const override { return true; }

private:
    int& plays_;
};

std::string memberRow(int code, bool promoted) {
    return "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_CIDADE, MEM_UF, "
           "FREQUENTA) values (" +
           std::to_string(code) + ", 'p" + std::to_string(code) + "', 'm', 'R$ 1', 'SP', '" +
           (promoted ? "True" : "False") + "')";
}

std::string setTicket(const std::string& number) {
    return "update TBL_CONFIGURACAO set COD_SENHA = " + number;
}

// No shell: the state folder is passed as one argument, whatever it holds.
int serverControl(const char* action, const char* state) {
    return QProcess::execute(QStringLiteral(PAINEL_TEST_SERVER_SCRIPT),
                             {QString::fromLatin1(action), QString::fromLocal8Bit(state)});
}

bool waitFor(const dbtest::TestServer& server, bool answering) {
    for (int i = 0; i < 300; ++i) {
        if (server.answers() == answering) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

enum class Place { Embedded, Server };

std::string placeName(const ::testing::TestParamInfo<Place>& info) {
    return info.param == Place::Embedded ? "Embedded" : "Server";
}

// A panel database with one configuration row (ticket 1), a list of the
// given length and a few promotions, where the parameter says.
class LiveTicket : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override {
        if (GetParam() == Place::Server) {
            DBTEST_REQUIRE_SERVER(server);
            static int made = 0;
            const std::string file =
                "live-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".fdb";
            QDir().remove(QString::fromStdString(server.folder + "/" + file));
            name_ = server.databaseName(file);
            params_ = server.params();
        } else {
            folder_ = std::make_unique<dbtest::TempFolder>();
            name_ = folder_->file("live.fdb");
            params_ = dbtest::embeddedParams();
        }
        auto c = dbtest::makeConnection(name_, params_);
        paineldb::createDatabase(*c, 3);
        paineldb::executeEach(*c, paineldb::panelSchema());
        c->close();
        execute({"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 1)",
                 "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (1, 'a')"});
    }

    // What another program does: statements in one transaction, committed.
    void execute(const std::vector<std::string>& statements) {
        auto c = dbtest::makeConnection(name_, params_);
        c->open();
        paineldb::executeAll(*c, statements);
        c->close();
    }

    void fill(int listRows) {
        std::vector<std::string> rows;
        for (int code = 1; code <= listRows; ++code) rows.push_back(memberRow(code, code <= 3));
        execute(rows);
    }

    // The panel, its module, and a ticket display of the given kind whose
    // timer fires when the test says. The panel is on screen and active,
    // as the live timer's ticks wait for that.
    void start(bool live, bool chime = true) {
        panel_.start(name_, params_);
        display_ = &panel_.form().createTicketDisplay(
            live, chime ? std::make_unique<CountingCall>(plays_) : nullptr);
        if (QTimer* timer = display_->liveTimer()) {
            timer->stop();
            timer->setSingleShot(true);
        }
        panel_.form().show();
        panel_.form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel_.form()));
    }

    // One tick of the live timer, as on screen: the read it asks for, shown
    // or reported as the live ticket's failure. Returns that failure, or ""
    // when the number was shown.
    std::string liveTick() {
        const std::size_t failures = panel_.failures().size();
        const int recoveries = panel_.recoveries();
        display_->liveTimer()->start(0);
        painel_test::spinUntil([&] {
            return panel_.failures().size() > failures || panel_.recoveries() > recoveries;
        });
        return panel_.failures().size() > failures ? panel_.failures().back() : std::string();
    }
    // A tick whose read may fail again before any has worked: the display
    // says nothing of such a failure, so there is nothing to wait for but
    // the read itself (refused at once by a stopped server; a deleted
    // attachment is replaced and reads). Returns the failure reported
    // meanwhile, or "".
    std::string quietLiveTick() {
        const std::size_t failures = panel_.failures().size();
        display_->liveTimer()->start(0);
        QTest::qWait(1000);
        return panel_.failures().size() > failures ? panel_.failures().back() : std::string();
    }
    std::string listTick() {
        return tick([this] { panel_.form().stepList(); });
    }
    std::string promotionTick() {
        return tick([this] { panel_.form().stepPromotion(); });
    }
    std::string ticket() const { return panel_.ticket(); }
    std::string listCode() const { return panel_.listCode(); }
    isc_tr_handle snapshot() { return *panel_.module().transaction().handle(); }

    std::string name_;
    std::vector<std::string> params_;
    std::unique_ptr<dbtest::TempFolder> folder_;
    tickstest::PanelHarness panel_;
    panel::TicketDisplay* display_ = nullptr;
    int plays_ = 0;

private:
    template <typename Fn>
    std::string tick(Fn fn) {
        const std::size_t before = panel_.failures().size();
        base::guarded(fn);
        return panel_.failures().size() > before ? panel_.failures().back() : std::string();
    }
};

TEST_P(LiveTicket, EachCommittedNumberShowsAtTheNextLiveTickWithoutARefresh) {
    fill(30);
    start(true);
    ASSERT_EQ(listTick(), "");  // the start-up refresh
    EXPECT_EQ(ticket(), "Senha:") << "in live mode the list tick leaves the number alone";
    ASSERT_EQ(liveTick(), "");
    EXPECT_EQ(ticket(), "1");
    EXPECT_EQ(plays_, 0) << "the first number is no call";

    const isc_tr_handle before = snapshot();
    const std::size_t transactions = panel_.module().connection().transactions().size();
    int code = 1;
    const char* numbers[] = {"2", "3", "3", "40", "-5", "41"};
    int changes = 0;
    std::string shown = "1";
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        execute({setTicket(number)});
        // The other ticks go on as ever, and show nothing older.
        ASSERT_EQ(promotionTick(), "");
        ASSERT_EQ(listTick(), "");
        EXPECT_EQ(listCode(), std::to_string(++code)) << "the rotation is undisturbed";
        EXPECT_EQ(ticket(), shown);
        ASSERT_EQ(liveTick(), "");
        if (number != shown) ++changes;
        shown = number;
        EXPECT_EQ(ticket(), shown);
        EXPECT_EQ(plays_, changes);
    }
    EXPECT_EQ(snapshot(), before) << "no refresh brought the numbers";
    EXPECT_EQ(panel_.module().connection().transactions().size(), transactions)
        << "one reading transaction, kept";
}

TEST_P(LiveTicket, ReadsOnAcrossRefreshesAndEmptyNumbers) {
    // Two list rows: every list tick closes and reopens the connection.
    fill(2);
    start(true);
    struct Step {
        const char* committed;  // nullptr: nothing committed
        bool refreshFirst;
        const char* shown;
        int plays;
    };
    const Step steps[] = {
        {nullptr, true, "1", 0},  {"7", true, "7", 1},    {"7", false, "7", 1},
        {"8", false, "8", 2},     {"null", true, "", 2},  {"9", true, "9", 3},
        {"delete", false, "", 3}, {nullptr, true, "", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shown);
        if (step.committed) {
            const std::string what = step.committed;
            execute({what == "delete" ? "delete from TBL_CONFIGURACAO" : setTicket(what)});
        }
        if (step.refreshFirst) {
            ASSERT_EQ(listTick(), "");
        }
        ASSERT_EQ(liveTick(), "");
        EXPECT_EQ(ticket(), step.shown);
        EXPECT_EQ(plays_, step.plays);
    }
}

TEST_P(LiveTicket, RefreshModeWithAChimeKeepsTheSnapshotNumber) {
    fill(4);
    start(false);
    EXPECT_EQ(display_->liveTimer(), nullptr);
    struct Step {
        const char* committed;
        const char* shown;
        int plays;
    };
    // The list refreshes in the first, fourth and seventh tick.
    const Step steps[] = {
        {"5", "5", 0}, {"6", "5", 0}, {"6", "5", 0}, {"6", "6", 1},
        {"7", "6", 1}, {"6", "6", 1}, {"6", "6", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.committed);
        execute({setTicket(step.committed)});
        ASSERT_EQ(listTick(), "");
        EXPECT_EQ(ticket(), step.shown);
        EXPECT_EQ(plays_, step.plays);
        ASSERT_EQ(promotionTick(), "");
        EXPECT_EQ(ticket(), step.shown);
    }
}

// The connection goes: embedded, the administrator ends the panel's
// attachments (the module's and the live reader's own); on the server, the
// server stops and starts again. (Ending a
// server attachment that way can leave the client library waiting for an
// answer that never comes, whoever asks next.) Stopping the tests' own server
// needs its state folder, PAINEL_TEST_SERVER_CONTROL; the control script
// signals only the PID it recorded.
TEST_P(LiveTicket, ALostConnectionIsReportedOnceAndTheNextReadAttachesAfresh) {
    const char* control = std::getenv("PAINEL_TEST_SERVER_CONTROL");
    if (GetParam() == Place::Server && (control == nullptr || *control == '\0'))
        GTEST_SKIP() << "stopping the server needs PAINEL_TEST_SERVER_CONTROL";
    fill(30);
    start(true);
    ASSERT_EQ(listTick(), "");
    ASSERT_EQ(liveTick(), "");
    ASSERT_EQ(listTick(), "");
    EXPECT_EQ(listCode(), "2");

    std::optional<dbtest::TestServer> server;
    if (GetParam() == Place::Embedded) {
        execute(
            {"delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection "
             "and MON$SYSTEM_FLAG = 0"});
    } else {
        std::string whyNot;
        server = dbtest::testServer(whyNot);
        ASSERT_TRUE(server) << whyNot;
        ASSERT_EQ(serverControl("stop", control), 0);
        ASSERT_TRUE(waitFor(*server, false));
    }
    // Whatever happens below, the server is left running for the tests after.
    struct Restart {
        const std::optional<dbtest::TestServer>& server;
        const char* control;
        ~Restart() {
            if (server && !server->answers()) serverControl("start", control);
        }
    } restart{server, control};

    const std::string failure = liveTick();
    EXPECT_EQ(failure.rfind("EIBInterBaseError: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find("ursor"), std::string::npos) << "the connection's failure, plainly";
    EXPECT_EQ(ticket(), "1");
    EXPECT_EQ(quietLiveTick(), "") << "reported once, until a read works again";
    EXPECT_EQ(ticket(), "1");

    if (server) {
        ASSERT_EQ(serverControl("start", control), 0);
        ASSERT_TRUE(waitFor(*server, true));
    }
    // No list tick in between: the reader attaches afresh by itself.
    execute({setTicket("2")});
    ASSERT_EQ(liveTick(), "");
    EXPECT_EQ(ticket(), "2");
    EXPECT_EQ(plays_, 1);
}

INSTANTIATE_TEST_SUITE_P(Places, LiveTicket, ::testing::Values(Place::Embedded, Place::Server),
                         placeName);

// --- without a database -------------------------------------------------------

TEST(Chime, AFileThatCannotBePlayedIsOneClearReportAndThePanelGoesOnSilent) {
    dbtest::TempFolder folder;
    std::ofstream(folder.file("words.wav")) << "not a sound";
    struct Case {
        std::string file;
        std::string report;
    };
    const Case cases[] = {
        {folder.file("missing.wav"), "there is no such file"},
        {folder.path(), "it is not a file"},
        {folder.file("words.wav"), "it is not a WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            panel::openChime(c.file);
            ADD_FAILURE() << "opened";
        } catch (const panel::EChimeError& e) {
            EXPECT_EQ(e.message(), "The chime " + c.file + " cannot be played: " + c.report);
        }

        painel_test::FailureRecorder failures;
        {
            panel::PanelForm form;
            panel::setUpTicket(form, {true, c.file});
            EXPECT_TRUE(failures.reports().empty()) << "the box waits for the loop";
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_NE(form.ticketDisplay(), nullptr) << "live goes on without the chime";
            EXPECT_TRUE(form.ticketDisplay()->live());
        }
        {
            panel::PanelForm form;
            panel::setUpTicket(form, {false, c.file});
            // Kept with nothing left to play: its next call is the clean run
            // that closes the box of an unattended panel.
            ASSERT_NE(form.ticketDisplay(), nullptr);
            EXPECT_EQ(form.ticketDisplay()->liveTimer(), nullptr);
            form.showSnapshotTicket(QStringLiteral("12"));
            EXPECT_EQ(form.ticketLabel()->caption(), QStringLiteral("12"));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(failures.reports(),
                  (std::vector<std::string>(
                      2, "EChimeError: The chime " + c.file + " cannot be played: " + c.report)));
    }
}

TEST(Chime, WithoutOptionsThePanelKeepsNoDisplayAndTheTicksSetTheLabel) {
    panel::PanelForm form;
    panel::setUpTicket(form, {});
    EXPECT_EQ(form.ticketDisplay(), nullptr);
    form.showSnapshotTicket(QStringLiteral("12"));
    EXPECT_EQ(form.ticketLabel()->caption(), QStringLiteral("12"));
}

}  // namespace
