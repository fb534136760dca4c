// The rotation and refresh ticks driven against a real database, with a
// second connection standing in for the other programs that write it.

#include "db/fixture.hpp"
#include "tools/painel_db/schema.hpp"

#include "panel/ticks/panel_harness.hpp"
#include "support/files.hpp"

#include "app/show_main_window.hpp"
#include "panel/call_overlay.hpp"
#include "panel/live_ticket.hpp"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string memberRow(int code, const std::string& name, bool promoted,
                      const std::string& photo = "") {
    return "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_CIDADE, MEM_UF, "
           "FREQUENTA, MEM_FOTO) values (" +
           std::to_string(code) + ", '" + name + "', 'Marca " + name + "', 'R$ " +
           std::to_string(code) + "', 'SP', '" + (promoted ? "True" : "False") + "', " +
           (photo.empty() ? std::string("null") : "'" + photo + "'") + ")";
}

std::string setTicket(int number) {
    return "update TBL_CONFIGURACAO set COD_SENHA = " + std::to_string(number);
}

// Each test gets a panel database of its own with one configuration row
// and a few rows for the navigator to step through.
class Ticks : public ::testing::Test {
protected:
    void SetUp() override {
        db_.execute({"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 1)",
                     "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (1, 'a')",
                     "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (2, 'b')"});
    }

    void start(bool activate = true) {
        panel_.start(db_.path(), dbtest::embeddedParams(), activate);
    }
    // Back to a fresh panel on the same database, for tables of cases.
    void restart() { panel_.stop(); }

    std::string listTick() { return panel_.listTick(); }
    std::string promotionTick() { return panel_.promotionTick(); }
    std::string listCode() const { return panel_.listCode(); }
    std::string promotionCode() const { return panel_.promotionCode(); }
    std::string ticket() const { return panel_.ticket(); }

    dbtest::TestDatabase db_;
    tickstest::PanelHarness panel_;
};

TEST_F(Ticks, WorkedExampleCyclesAndRefreshesOnTheWrap) {
    // Stored out of order: the list follows its index.
    db_.execute({memberRow(12, "d", false), memberRow(3, "a", false), memberRow(9, "c", false),
                 memberRow(7, "b", false)});
    start();
    EXPECT_EQ(panel_.form().lastListCodeEdit()->text().toStdString(), "12");
    EXPECT_EQ(ticket(), "Senha:") << "the caption stands until the first tick";

    // Each tick's row, and whether the ticket committed just before it shows:
    // it does only in the ticks that refresh.
    struct Step {
        const char* code;
        bool refreshes;
    };
    const Step steps[] = {{"3", true},  {"7", false}, {"9", false}, {"3", true},
                          {"7", false}, {"9", false}, {"3", true}};
    int number = 1;
    std::string shown = "1";
    for (const auto& step : steps) {
        db_.execute({setTicket(++number)});
        ASSERT_EQ(listTick(), "");
        if (step.refreshes) shown = std::to_string(number);
        EXPECT_EQ(listCode(), step.code);
        EXPECT_EQ(ticket(), shown) << "at list code " << step.code;
    }
}

TEST_F(Ticks, ShortListsRefreshEveryTick) {
    struct Case {
        std::vector<int> codes;
        std::vector<std::string> shown;  // the list's code after each tick
    };
    const Case cases[] = {
        {{}, {"", "", ""}},
        {{5}, {"5", "5", "5"}},
        {{5, 8}, {"5", "5", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.codes.size() << " rows");
        db_.execute({"delete from TBL_MEMBROS"});
        std::vector<std::string> inserts;
        for (int code : c.codes) inserts.push_back(memberRow(code, "x", false));
        if (!inserts.empty()) db_.execute(inserts);
        start();
        int number = 100;
        for (const auto& expected : c.shown) {
            db_.execute({setTicket(++number)});
            ASSERT_EQ(listTick(), "");
            EXPECT_EQ(listCode(), expected);
            EXPECT_EQ(ticket(), std::to_string(number)) << "every tick refreshes";
        }
        restart();
    }
}

TEST_F(Ticks, PromotionRotation) {
    struct Case {
        std::vector<int> promoted;
        std::vector<std::string> shown;  // the promotion's code after each tick
    };
    const Case cases[] = {
        {{}, {"", "", ""}},
        {{4}, {"4", "4", "4"}},
        {{4, 6}, {"4", "4", "4"}},
        {{4, 6, 8}, {"4", "6", "4", "6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.promoted.size() << " promotions");
        std::vector<std::string> inserts = {"delete from TBL_MEMBROS", memberRow(1, "list", false)};
        for (int code : c.promoted) inserts.push_back(memberRow(code, "p", true));
        db_.execute(inserts);
        start();
        EXPECT_EQ(panel_.form().lastPromotionCode().toStdString(),
                  c.promoted.empty() ? "" : std::to_string(c.promoted.back()));
        for (const auto& expected : c.shown) {
            ASSERT_EQ(promotionTick(), "");
            EXPECT_EQ(promotionCode(), expected);
        }
        restart();
    }
}

TEST_F(Ticks, ATicketIsShownByTheRefreshTickAndNotBefore) {
    db_.execute({memberRow(1, "a", false), memberRow(2, "b", false), memberRow(3, "c", false)});
    start();
    ASSERT_EQ(listTick(), "");  // refresh, on 1
    EXPECT_EQ(ticket(), "1");
    db_.execute({setTicket(42)});
    ASSERT_EQ(promotionTick(), "");
    EXPECT_EQ(ticket(), "1") << "the promotion tick reads the old snapshot";
    ASSERT_EQ(listTick(), "");  // on 2
    EXPECT_EQ(ticket(), "1");
    ASSERT_EQ(listTick(), "");  // reaches 3: refresh, on 1
    EXPECT_EQ(ticket(), "42");
}

TEST_F(Ticks, DeletedLastCodeStillWrapsAndTheTicketGoesOn) {
    db_.execute({memberRow(3, "a", false), memberRow(7, "b", false), memberRow(9, "c", false),
                 memberRow(12, "d", false)});
    start();
    ASSERT_EQ(listTick(), "");
    EXPECT_EQ(listCode(), "3");
    db_.execute({"delete from TBL_MEMBROS where MEM_CODIGO = 12"});
    ASSERT_EQ(listTick(), "");  // 7
    ASSERT_EQ(listTick(), "");  // 9, the snapshot still has 12
    ASSERT_EQ(listTick(), "");  // 12 from the old snapshot: refresh
    EXPECT_EQ(listCode(), "3");
    // From here 12 is gone: the list runs 3, 7, 9, then wraps at its end.
    std::vector<std::string> seen;
    int number = 500;
    std::vector<std::string> tickets;
    for (int i = 0; i < 6; ++i) {
        db_.execute({setTicket(++number)});
        ASSERT_EQ(listTick(), "");
        seen.push_back(listCode());
        tickets.push_back(ticket());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "9", "3", "7", "9", "3"}));
    EXPECT_EQ(tickets[2], "503") << "the wrap at the end refreshes";
    EXPECT_EQ(tickets[5], "506");
}

TEST_F(Ticks, NewRowsAfterTheRecordedCodeAreListedButNeverCurrent) {
    db_.execute({memberRow(3, "a", false), memberRow(7, "b", false)});
    start();
    db_.execute({memberRow(20, "late", false)});
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(listTick(), "");
        seen.push_back(listCode());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "3", "3", "3", "3"}));
    EXPECT_EQ(panel_.module().listTable().fetchedCount(), 3) << "the new row is in the list";
}

TEST_F(Ticks, ACodeTypedIntoTheLastListCodeEditBecomesTheRecordedCode) {
    db_.execute({memberRow(3, "a", false), memberRow(7, "b", false), memberRow(9, "c", false),
                 memberRow(12, "d", false)});
    start();
    ASSERT_EQ(listTick(), "");
    panel_.form().lastListCodeEdit()->setText("7");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(listTick(), "");
        seen.push_back(listCode());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "3", "3", "3"})) << "reaching 7 wraps at once";
}

TEST_F(Ticks, ACodeTypedIntoTheListCodeEditIsPostedByTheTickAndCommittedByTheRefresh) {
    db_.execute({memberRow(3, "a", false), memberRow(7, "b", false), memberRow(9, "c", false)});
    start();
    ASSERT_EQ(listTick(), "");  // refresh, on 3
    panel_.form().listCodeEdit()->setFocus();
    panel_.form().listCodeEdit()->selectAll();
    QTest::keyClicks(panel_.form().listCodeEdit(), "4");
    EXPECT_EQ(panel_.module().listTable().state(), db::DatasetState::Edit);
    ASSERT_EQ(listTick(), "");  // posts 4 for the row of 3, moves to 7
    EXPECT_EQ(panel_.module().listTable().state(), db::DatasetState::Browse);
    EXPECT_EQ(db_.rows("select count(*) from TBL_MEMBROS where MEM_CODIGO = 4")[0][0], "0")
        << "posted, not yet committed";
    ASSERT_EQ(listTick(), "");  // 9: the recorded code, refresh commits
    EXPECT_EQ(db_.rows("select count(*) from TBL_MEMBROS where MEM_CODIGO = 4")[0][0], "1");
}

TEST_F(Ticks, AFailedRefreshHealsOnceTheDatabaseIsBack) {
    db_.execute({memberRow(3, "a", false), memberRow(7, "b", true)});
    start();
    ASSERT_EQ(listTick(), "");
    const std::string path = db_.path();
    const std::string away = path + ".away";
    // The next list tick lands on the recorded code with the file gone.
    std::filesystem::rename(path, away);
    std::string failure = listTick();
    EXPECT_NE(failure, "");
    EXPECT_FALSE(panel_.module().listTable().active());
    // The promotion tick keeps reporting the closed query, as before.
    EXPECT_EQ(promotionTick(),
              "EDatabaseError: sql_promocao: Cannot perform this operation on a closed dataset");
    // While the file stays away every list tick tries again and fails.
    EXPECT_NE(listTick(), "");
    EXPECT_NE(listTick(), "");

    std::filesystem::rename(away, path);
    db_.execute({setTicket(77)});
    EXPECT_EQ(listTick(), "") << "the next list tick reopens everything";
    EXPECT_TRUE(panel_.module().listTable().active());
    EXPECT_TRUE(panel_.module().promotionQuery().active());
    EXPECT_EQ(ticket(), "77");
    EXPECT_EQ(listCode(), "3");
    EXPECT_EQ(promotionTick(), "");
}

TEST_F(Ticks, RealTimersRotateThePanelOnceItIsShownAndActive) {
    db_.execute({memberRow(3, "a", true), memberRow(7, "b", true), memberRow(9, "c", false)});
    start(/*activate=*/false);
    db_.execute({setTicket(9)});
    panel_.form().promotionTimer()->start();
    panel_.form().listTimer()->start();
    // Not shown yet: the ticks wait, whatever falls due.
    QTest::qWait(1500);
    EXPECT_EQ(ticket(), "Senha:");
    EXPECT_EQ(panel_.form().lastListCodeEdit()->text().toStdString(), "Edit2");

    app::showMainWindow(panel_.form());
    QTRY_VERIFY_WITH_TIMEOUT(panel_.form().isActiveWindow(), 5000);
    EXPECT_EQ(panel_.form().lastListCodeEdit()->text().toStdString(), "9")
        << "activation records the last code";
    QTRY_VERIFY_WITH_TIMEOUT(ticket() == "9", 10000);
    QTRY_VERIFY_WITH_TIMEOUT(listCode() == "7", 10000);
    QTRY_VERIFY_WITH_TIMEOUT(listCode() == "3", 10000);
    EXPECT_TRUE(panel_.failures().empty()) << panel_.failures().front();
}

// The call of a new number lies over the panel; the real timers go on
// underneath: the list steps and refreshes, and the number the next refresh
// brings replaces the one called.
TEST_F(Ticks, TheTicksGoOnUnderACall) {
    db_.execute({memberRow(3, "a", true), memberRow(7, "b", true), memberRow(9, "c", false),
                 memberRow(12, "d", false)});
    start(/*activate=*/false);
    panel::TicketOptions options;
    options.callSeconds = 60;
    panel::setUpTicket(panel_.form(), options);
    const panel::CallOverlay& call = *panel_.form().callOverlay();
    panel_.form().promotionTimer()->start();
    panel_.form().listTimer()->start();
    app::showMainWindow(panel_.form());
    QTRY_VERIFY_WITH_TIMEOUT(ticket() == "1", 10000);
    EXPECT_FALSE(call.calling()) << "the first number";
    db_.execute({setTicket(2)});
    QTRY_VERIFY_WITH_TIMEOUT(call.calling(), 10000);
    EXPECT_EQ(call.number().toStdString(), "2");
    for (const char* code : {"7", "9", "3", "7"}) {
        QTRY_VERIFY_WITH_TIMEOUT(listCode() == code, 5000);
        EXPECT_TRUE(call.calling());
    }
    db_.execute({setTicket(3)});
    QTRY_VERIFY_WITH_TIMEOUT(ticket() == "3", 10000);
    EXPECT_TRUE(call.calling());
    EXPECT_EQ(call.number().toStdString(), "3");
    EXPECT_TRUE(panel_.failures().empty()) << panel_.failures().front();
}

TEST_F(Ticks, APhotoThatCannotBeShownEndsTheTickBeforeTheTicket) {
    const std::string folder = db_.folder().path();
    auto write = [&folder](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    };
    const std::string jpeg = painel_test::readSample("jpeg_baseline.jpg");
    ASSERT_FALSE(jpeg.empty());
    write("ok.jpg", jpeg);
    write("text.jpg", "this is no picture\n");
    write("jpeg.bmp", jpeg);
    write("bad.ico", std::string("\0\0\x02\0\x01\0", 6));
    write("bad.emf", "not a metafile at all, not even close to one");

    struct Case {
        std::string photo;  // MEM_FOTO, relative to the working folder
        std::string failure;
        // Content refused: the first tick may have caught the file being
        // rewritten, so it is the next tick, finding it as it was, that
        // fails.
        bool atTheNextTick = false;
    };
    const Case cases[] = {
        {"ok.jpg", ""},
        {"x.gif", "EInvalidGraphic: Unknown picture file extension (.gif)"},
        {"X.GIF", "EInvalidGraphic: Unknown picture file extension (.GIF)"},
        {"ok.jpg   ", "EInvalidGraphic: Unknown picture file extension (.jpg   )"},
        {"missing.jpg",
         "EFOpenError: Cannot open file \"" + folder + "/missing.jpg\". No such file or directory"},
        {"text.jpg", "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI), true},
        {"jpeg.bmp", "EInvalidGraphic: Bitmap image is not valid", true},
        {"bad.ico", "EInvalidGraphic: Icon image is not valid", true},
        {"bad.emf", "EInvalidGraphic: Metafile is not valid", true},
        {"no-extension", ""},
    };
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        db_.execute({"delete from TBL_MEMBROS", memberRow(1, "p", true, c.photo)});
        start();
        if (c.atTheNextTick) {
            EXPECT_EQ(promotionTick(), "");
            EXPECT_EQ(ticket(), "1");
            panel_.form().ticketLabel()->setCaption(QStringLiteral("Senha:"));
        }
        EXPECT_EQ(promotionTick(), c.failure);
        EXPECT_EQ(ticket(), c.failure.empty() ? "1" : "Senha:")
            << "a failed photo load skips copying the ticket";
        restart();
    }
    QDir::setCurrent(previousFolder);
}

// Shops' databases written by Windows tools declare WIN1252 (or ISO8859_1)
// text. Opened as a local file, such a database needs the engine's
// character set module; the panel shows the stored bytes as the program
// that wrote them meant them.
TEST(CharacterSets, DeclaredCharacterSetsAreShownWithTheirBytesIntact) {
    for (const std::string charset : {"WIN1252", "ISO8859_1"}) {
        SCOPED_TRACE(charset);
        std::vector<std::string> schema = paineldb::panelSchema();
        for (std::string& statement : schema) {
            const std::string column = " MEM_NOME VARCHAR(90) NOT NULL,";
            if (auto at = statement.find(column); at != std::string::npos)
                statement.replace(at, column.size(),
                                  " MEM_NOME VARCHAR(90) CHARACTER SET " + charset + " NOT NULL,");
        }
        dbtest::TestDatabase db(schema);
        // "Pão de açúcar" as Windows-1252 bytes.
        const std::string name =
            "P\xE3o de a\xE7\xFA"
            "car";
        db.execute({"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 1)",
                    memberRow(1, name, true)});
        EXPECT_EQ(db.rows("select MEM_NOME, octet_length(MEM_NOME) from TBL_MEMBROS"),
                  (std::vector<std::vector<std::string>>{{name, "13"}}));

        tickstest::PanelHarness panel;
        panel.start(db.path(), dbtest::embeddedParams());
        EXPECT_EQ(panel.promotionTick(), "");
        EXPECT_EQ(panel.form().productEdit()->text(),
                  QStringLiteral("P\u00E3o de a\u00E7\u00FAcar"));
        panel.stop();
    }
}

}  // namespace
