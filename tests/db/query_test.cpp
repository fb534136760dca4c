// The promotion query over a real embedded database: its statement text,
// rows in the server's order, preparation once per transaction, and that it
// can never be changed.

#include "db/fixture.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/query.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

#include <gtest/gtest.h>

namespace {

using dbtest::TestDatabase;

// Builds an insert of one member with the given code; FREQUENTA holds the text 'True' or 'False',
// and only 'True' rows match the promotion query's where clause.
std::string membro(int code, bool promotion) {
    return "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF, FREQUENTA) "
           "values (" +
           std::to_string(code) + ", 'P', 'M', 'SP', '" + (promotion ? "True" : "False") + "')";
}

// Members are initialised in declaration order, so connection exists before transacao takes its
// pointer, and query exists before code is added to it; reordering them would hand null or unbuilt
// objects along.
struct Promotion {
    std::unique_ptr<db::Connection> connection;
    db::Transaction transacao;
    db::Query query;
    db::IntegerField& code;

    explicit Promotion(const TestDatabase& database)
        : connection(database.connection()),
          transacao(connection.get()),
          query("sql_promocao"),
          code(query.addIntegerField("MEM_CODIGO")) {
        // Making transacao the connection's default lets a table opened on the same connection
        // share the query's transaction.
        connection->setDefaultTransaction(&transacao);
        query.setDatabase(connection.get());
        query.setTransaction(&transacao);
        // Two lines of text: sqlText joins them with carriage return and line feed.
        query.setSql({"select * from TBL_MEMBROS", "where FREQUENTA  = 'True'"});
    }
    // Pushes the current row's code, then moves on, stopping once next reaches eof; the query must
    // already be open on its first row.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        query.first();
        while (true) {
            out.push_back(code.text());
            query.next();
            if (query.eof()) break;
        }
        return out;
    }
};

TEST(Query, LinesJoinedByCarriageReturnLineFeed) {
    TestDatabase database;
    Promotion p(database);
    EXPECT_EQ(p.query.sqlText(), "select * from TBL_MEMBROS\r\nwhere FREQUENTA  = 'True'");
}

TEST(Query, RowsInTheServersOrder) {
    TestDatabase database;
    // Codes 12, 3, 5, 9 and 7, with 5 left out of the promotion, so four rows are expected in
    // insertion order.
    database.execute(
        {membro(12, true), membro(3, true), membro(5, false), membro(9, true), membro(7, true)});
    Promotion p(database);
    p.query.open();
    // Storage order of a fresh table: not sorted by code.
    EXPECT_EQ(p.codes(), (std::vector<std::string>{"12", "3", "9", "7"}));
}

TEST(Query, PreparedOncePerTransaction) {
    TestDatabase database;
    database.execute({membro(1, true)});
    Promotion p(database);
    EXPECT_FALSE(p.query.prepared());
    p.query.open();
    EXPECT_TRUE(p.query.prepared());
    p.query.close();
    EXPECT_TRUE(p.query.prepared()) << "closing keeps the statement";
    p.query.open();
    EXPECT_EQ(p.code.text(), "1");

    // Closing the connection ends transacao, which releases the prepared statement; the update
    // from another connection is then seen by the reopened query in a new transaction.
    p.connection->close();
    EXPECT_FALSE(p.query.active());
    EXPECT_FALSE(p.query.prepared()) << "the end of the transaction releases it";
    database.execute({"update TBL_MEMBROS set MEM_CODIGO = 2"});
    p.query.open();
    EXPECT_TRUE(p.query.prepared());
    EXPECT_EQ(p.code.text(), "2");
}

TEST(Query, CannotBeModified) {
    TestDatabase database;
    database.execute({membro(1, true)});
    Promotion p(database);
    p.query.open();
    EXPECT_FALSE(p.query.canModify());
    try {
        p.query.edit();
        FAIL();
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.message(), "sql_promocao: Cannot modify a read-only dataset");
    }
}

TEST(Query, SharesTheTransactionsSnapshotWithTables) {
    TestDatabase database;
    database.execute({membro(1, true)});
    Promotion p(database);
    db::Table list("tbl_quadro");
    list.setDatabase(p.connection.get());
    list.setTableName("TBL_MEMBROS");
    list.setIndexName("IND_COD_MEM");
    auto& listCode = list.addIntegerField("MEM_CODIGO");
    list.open();  // the database's default transaction
    // Committed after list opened the shared transaction, so neither the query nor list.last sees
    // code 2.
    database.execute({membro(2, true)});
    p.query.open();
    EXPECT_EQ(p.codes(), (std::vector<std::string>{"1"}));
    list.last();
    EXPECT_EQ(listCode.text(), "1");
}

TEST(Query, BadStatementIsAServerError) {
    TestDatabase database;
    Promotion p(database);
    p.query.setSql({"select * from TBL_NADA"});
    try {
        p.query.open();
        FAIL();
    } catch (const db::EIBInterBaseError& e) {
        // The error carries the server's SQL code, so the failure comes from preparing the
        // statement on the server, and the query is left inactive.
        EXPECT_EQ(e.sqlCode(), -204);
    }
    EXPECT_FALSE(p.query.active());
}

}  // namespace
