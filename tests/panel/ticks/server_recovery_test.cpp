// A panel on a Firebird server that stops and starts again must report the
// failure, then go on by itself once the server is back. This test stops
// and restarts the tests' own server instance through its control script,
// so it runs only where the test run names that instance's state folder
// (PAINEL_TEST_SERVER_CONTROL); the script signals only the PID it recorded.

#include "db/fixture.hpp"
#include "tools/painel_db/schema.hpp"

#include "panel/ticks/panel_harness.hpp"
#include "support/silent_relay.hpp"

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool waitFor(const dbtest::TestServer& server, bool answering) {
    for (int i = 0; i < 300; ++i) {
        if (server.answers() == answering) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// No shell: the state folder is passed as one argument, whatever it holds.
int control(const char* action, const std::string& state) {
    return QProcess::execute(QStringLiteral(PAINEL_TEST_SERVER_SCRIPT),
                             {QString::fromLatin1(action), QString::fromStdString(state)});
}

TEST(ServerRecovery, ThePanelReportsThenRecoversWhenTheServerComesBack) {
    const char* controlled = std::getenv("PAINEL_TEST_SERVER_CONTROL");
    if (controlled == nullptr || *controlled == '\0')
        GTEST_SKIP() << "stopping the server needs PAINEL_TEST_SERVER_CONTROL, the state folder "
                        "of the tests' own server";
    const std::string state = controlled;
    DBTEST_REQUIRE_SERVER(server);

    const std::string name = server.databaseName("recovery-" + std::to_string(::getpid()) + ".fdb");
    auto writer = dbtest::makeConnection(name, server.params());
    paineldb::createDatabase(*writer, 3);
    paineldb::executeEach(*writer, paineldb::panelSchema());
    paineldb::executeAll(*writer,
                         {"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 1)",
                          "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
                          "values (3, 'a', 'b', 'SP')",
                          "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
                          "values (7, 'c', 'd', 'SP')"});
    writer->close();

    tickstest::PanelHarness panel;
    panel.start(name, server.params());
    auto listTick = [&panel] { return panel.listTick(); };
    EXPECT_EQ(listTick(), "");
    EXPECT_EQ(panel.form().ticketLabel()->caption().toStdString(), "1");

    // Whatever happens below, the server is left running for the tests after.
    struct Restart {
        const dbtest::TestServer& server;
        const std::string& state;
        ~Restart() {
            if (!server.answers()) control("start", state);
        }
    } restart{server, state};
    ASSERT_EQ(control("stop", state), 0);
    ASSERT_TRUE(waitFor(server, false));
    // With two rows every list tick refreshes; with the server away the
    // refresh fails and says why, and the list is left closed.
    std::string failure = listTick();
    EXPECT_NE(failure, "") << "the refresh needs the server";
    // Left as it was, rows and all, for the panel to go on showing.
    EXPECT_TRUE(panel.module().listTable().active());
    EXPECT_TRUE(panel.module().serverUnreachable());
    EXPECT_EQ(listTick(), failure) << "while the server is away every list tick fails again";

    ASSERT_EQ(control("start", state), 0);
    ASSERT_TRUE(waitFor(server, true));
    {
        auto again = dbtest::makeConnection(name, server.params());
        paineldb::executeAll(*again, {"update TBL_CONFIGURACAO set COD_SENHA = 2"});
        again->close();
    }
    // Until the module's probe has reached the server again, the ticks fail
    // at once with what the first failure found; the probe tries every
    // second.
    for (int i = 0; i < 300 && panel.module().serverUnreachable(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(panel.module().serverUnreachable());
    EXPECT_EQ(listTick(), "") << "the first list tick with the server back recovers";
    EXPECT_TRUE(panel.module().listTable().active());
    EXPECT_TRUE(panel.module().promotionQuery().active());
    EXPECT_EQ(panel.form().ticketLabel()->caption().toStdString(), "2");
    EXPECT_EQ(panel.form().listCodeEdit()->text().toStdString(), "3");
}

// A server that falls silent (a relay stops passing bytes, as a pulled
// cable does): the refresh fails once its calls' deadline has passed, the
// ticks after it fail at once while the module's probe waits for the
// server, and nobody at the screen (unattended) sees the number marked as
// out of date until a refresh works again. Attended, the box is the sign.
TEST(ServerRecovery, WhileTheServerIsSilentTheNumberIsMarkedUnattended) {
    DBTEST_REQUIRE_SERVER(server);
    const std::string file = "silent-panel-" + std::to_string(::getpid()) + ".fdb";
    {
        auto writer = dbtest::makeConnection(server.databaseName(file), server.params());
        paineldb::createDatabase(*writer, 3);
        paineldb::executeEach(*writer, paineldb::panelSchema());
        paineldb::executeAll(
            *writer, {"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 5)",
                      "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
                      "values (3, 'a', 'b', 'SP')"});
        writer->close();
    }
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        painel_test::SilentRelay relay(server.host, server.port);
        const std::string name =
            server.host + "/" + std::to_string(relay.port()) + ":" + server.folder + "/" + file;
        tickstest::PanelHarness panel;
        panel.start(name, server.params());
        panel.setAttended(!unattended);
        // As on screen, where the panel is maximised.
        panel.form().resize(panel::PanelForm::kDesignArea);
        ASSERT_EQ(panel.listTick(), "");
        controls::Label* mark = panel.form().staleMark();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->objectName(), "staleMark");
        EXPECT_FALSE(mark->isVisibleTo(&panel.form()));
        const QImage healthy = panel.form().grab().toImage();

        relay.silence();
        const std::string failure = panel.listTick();
        EXPECT_NE(failure.find("EIBInterBaseError: "), std::string::npos) << failure;
        EXPECT_TRUE(panel.module().serverUnreachable());
        EXPECT_EQ(panel.listTick(), failure) << "the same, without waiting again";
        EXPECT_EQ(panel.ticket(), "5");
        EXPECT_EQ(mark->isVisibleTo(&panel.form()), unattended);
        const QImage stale = panel.form().grab().toImage();
        const QRect markArea(mark->geometry());
        EXPECT_EQ(stale.copy(markArea) != healthy.copy(markArea), unattended)
            << markArea.x() << "," << markArea.y() << " " << markArea.width() << "x"
            << markArea.height();
        if (unattended) {
            EXPECT_TRUE(mark->caption().startsWith(QStringLiteral("desatualizada desde ")))
                << mark->caption().toStdString();
        }

        relay.speak();
        for (int i = 0; i < 300 && panel.module().serverUnreachable(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(panel.listTick(), "");
        EXPECT_FALSE(mark->isVisibleTo(&panel.form())) << "gone at the first refresh that works";
        EXPECT_EQ(panel.form().grab().toImage().copy(markArea), healthy.copy(markArea));
    }
}

}  // namespace
