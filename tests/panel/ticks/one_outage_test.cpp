// One outage of the server is one error box. With a 2-row list every list
// tick refreshes, and with the ticket read live a reader of its own asks
// the server every second: when the network falls silent (a relay stops
// passing bytes, as a pulled cable does) both find it, each in its own time
// and its own words. The person at the screen must be told once, and an
// unattended panel's box must still close by itself once the server is
// back. The real application, form, module and timers run here, with the
// boxes going to a recorder.

#include "app/app_fixture.hpp"
#include "db/fixture.hpp"
#include "support/event_loop.hpp"
#include "support/silent_relay.hpp"
#include "tools/painel_db/schema.hpp"

#include "data/data_module.hpp"
#include "panel/live_ticket.hpp"
#include "panel/panel_form.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

class OneOutage : public apptest::AppFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool unattended() const { return GetParam(); }
};

TEST_P(OneOutage, GivesOneBoxForTheListsRefreshAndTheLiveReader) {
    DBTEST_REQUIRE_SERVER(server);
    const std::string file =
        "one-outage-" + std::to_string(::getpid()) + "-" + std::to_string(unattended()) + ".fdb";
    {
        auto writer = dbtest::makeConnection(server.databaseName(file), server.params());
        paineldb::createDatabase(*writer, 3);
        paineldb::executeEach(*writer, paineldb::panelSchema());
        paineldb::executeAll(
            *writer, {"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 5)",
                      "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
                      "values (3, 'a', 'b', 'SP')",
                      "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
                      "values (7, 'c', 'd', 'SP')"});
        writer->close();
    }
    painel_test::SilentRelay relay(server.host, server.port);
    apptest::Told told(*application);
    if (unattended()) application->setUnattended(30s);
    const auto failed = [&](const char* tick) {
        return std::any_of(told.lines.begin(), told.lines.end(), [&](const std::string& line) {
            return line.find(std::string("error in ") + tick + ":") != std::string::npos;
        });
    };
    panel::PanelForm form;
    data::DataModule module(
        {server.host + "/" + std::to_string(relay.port()) + ":" + server.folder + "/" + file,
         server.params()});
    form.bindTo(module);
    module.open();
    panel::TicketOptions ticket;
    ticket.live = true;
    panel::setUpTicket(form, ticket);
    application->setMainWindow(form);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(painel_test::spinUntil([&] { return form.ticketLabel()->caption() == "5"; }));
    ASSERT_TRUE(boxes->shown.empty()) << boxes->shown.front().text.toStdString();

    // The first box stays open, the ticks going on behind it, until both
    // readers have found the outage (their journal lines say so) and a
    // while after; then the server comes back, and the box closes: by
    // itself when unattended, by a person's OK once it is back when attended. A box more
    // is counted and confirmed at once.
    std::size_t boxesInOutage = 0;
    bool closedByItself = false;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        const app::BoxId id = boxes->ids.back();
        if (boxes->shown.size() > 1) return;
        EXPECT_TRUE(painel_test::spinUntil(
            [&] { return failed("list refresh") && failed("live ticket"); }, 60s));
        QTest::qWait(1500);
        boxesInOutage = boxes->shown.size();
        relay.speak();
        if (unattended())
            closedByItself = painel_test::spinUntil(
                [&] {
                    return std::count(boxes->dismissedIds.begin(), boxes->dismissedIds.end(), id) >
                           0;
                },
                60s);
        else
            EXPECT_TRUE(painel_test::spinUntil([&] { return !module.serverUnreachable(); }, 60s));
    };

    relay.silence();
    ASSERT_TRUE(painel_test::spinUntil([&] { return !boxes->shown.empty(); }, 60s));
    EXPECT_TRUE(boxes->shown[0].text.contains("connection")) << boxes->shown[0].text.toStdString();
    // Returns once the box has closed.
    ASSERT_TRUE(painel_test::spinUntil([&] { return boxes->open == 0; }, 120s));
    EXPECT_EQ(boxesInOutage, 1u) << boxes->shown.back().text.toStdString();
    EXPECT_EQ(closedByItself, unattended());

    EXPECT_TRUE(painel_test::spinUntil([&] { return !module.serverUnreachable(); }, 60s));
    QTest::qWait(1500);
    EXPECT_EQ(boxes->shown.size(), 1u) << "a box at the server's return";
    application->requestStop();
}

std::string attendance(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "Unattended" : "Attended";
}

INSTANTIATE_TEST_SUITE_P(Panels, OneOutage, ::testing::Values(false, true), attendance);

}  // namespace
