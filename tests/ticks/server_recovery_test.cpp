// A panel on a Firebird server that stops and starts again must report the
// failure, then go on by itself once the server is back. This test stops
// and restarts the machine's loopback server, so it runs only where the
// test run says it may (PAINEL_TEST_SERVER_CONTROL=1).

#include "fixture.hpp"
#include "schema.hpp"

#include "panel_harness.hpp"


#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool serverListening() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(3050);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool waitFor(bool listening) {
    for (int i = 0; i < 300; ++i) {
        if (serverListening() == listening) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void stopServer() { ASSERT_EQ(std::system("pkill -x firebird"), 0); }

void startServer() { ASSERT_EQ(std::system(PAINEL_SERVER_START_SCRIPT " >/dev/null"), 0); }

TEST(ServerRecovery, ThePanelReportsThenRecoversWhenTheServerComesBack) {
    if (std::getenv("PAINEL_TEST_SERVER_CONTROL") == nullptr)
        GTEST_SKIP() << "stopping the server is allowed only with PAINEL_TEST_SERVER_CONTROL=1";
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
    EXPECT_EQ(frmPainel->Label2->caption().toStdString(), "1");

    // Whatever happens below, the server is left running for the tests after.
    struct Restart {
        ~Restart() {
            if (!serverListening()) std::system(PAINEL_SERVER_START_SCRIPT " >/dev/null");
        }
    } restart;
    stopServer();
    ASSERT_TRUE(waitFor(false));
    // With two rows every list tick refreshes; with the server away the
    // refresh fails and says why, and the list is left closed.
    std::string failure = listTick();
    EXPECT_NE(failure, "") << "the refresh needs the server";
    EXPECT_FALSE(DM_dados->tbl_quadro->active());
    EXPECT_NE(listTick(), "") << "while the server is away every list tick fails again";

    startServer();
    ASSERT_TRUE(waitFor(true));
    {
        auto again = dbtest::makeConnection(name, server.params());
        paineldb::executeAll(*again, {"update TBL_CONFIGURACAO set COD_SENHA = 2"});
        again->close();
    }
    EXPECT_EQ(listTick(), "") << "the first list tick with the server back recovers";
    EXPECT_TRUE(DM_dados->tbl_quadro->active());
    EXPECT_TRUE(DM_dados->sql_promocao->active());
    EXPECT_EQ(frmPainel->Label2->caption().toStdString(), "2");
    EXPECT_EQ(frmPainel->DBEdit7->text().toStdString(), "3");
}

}  // namespace
