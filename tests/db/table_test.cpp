// Tables over real embedded databases: the catalogue read at every open, the
// order by index or primary key, quoting by dialect, field binding and
// texts, fetching, changes by row key, and the snapshot they read.

#include "db/fixture.hpp"
#include "tools/painel_db/schema.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using dbtest::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

// The panel's schema with one statement replaced by another.
std::vector<std::string> schemaWith(const std::string& prefix, const std::string& replacement) {
    // Every statement starting with the prefix, matched case-sensitively, is replaced. If none
    // matches, the schema comes back unchanged.
    std::vector<std::string> ddl = paineldb::panelSchema();
    for (std::string& s : ddl)
        if (s.starts_with(prefix)) s = replacement;
    return ddl;
}

std::vector<std::string> schemaWithout(const std::string& prefix) {
    std::vector<std::string> ddl = paineldb::panelSchema();
    // Drops every statement starting with the prefix; an unmatched prefix leaves the schema whole.
    std::erase_if(ddl, [&](const std::string& s) { return s.starts_with(prefix); });
    return ddl;
}

// The name is placed between single quotes as it stands, so callers pass names without quotes.
std::string membro(int code, const std::string& name = "Produto") {
    return "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) values (" +
           std::to_string(code) + ", '" + name + "', 'Marca', 'SP')";
}

// A connection, its transaction and the list table, wired as the data
// module wires them.
struct Panel {
    // Declared first so it is destroyed last: transacao and table hold raw pointers to it and go
    // before it.
    std::unique_ptr<db::Connection> connection;
    db::Transaction transacao;
    db::Table table;
    // Set only by listFields, so tests that read code or name must call it first.
    db::IntegerField* code;
    db::StringField* name;

    explicit Panel(const TestDatabase& database, const std::string& tableName = "TBL_MEMBROS",
                   const std::string& indexName = "IND_COD_MEM")
        : connection(database.connection()), transacao(connection.get()), table("tbl_quadro") {
        connection->setDefaultTransaction(&transacao);
        table.setDatabase(connection.get());
        table.setTransaction(&transacao);
        table.setTableName(tableName);
        table.setIndexName(indexName);
    }
    void listFields() {
        code = &table.addIntegerField("MEM_CODIGO");
        name = &table.addStringField("MEM_NOME", 90);
    }
    // Walks from first and collects each row's code text. next at the last row sets eof but keeps
    // that row current, so the check after next stops before the last row is pushed twice. The
    // check before next ends the walk when first already leaves eof set.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        table.first();
        while (true) {
            out.push_back(code->text());
            if (table.eof()) break;
            table.next();
            if (table.eof()) break;
        }
        return out;
    }
};

TEST(Table, OrderedByTheNamedIndex) {
    TestDatabase database;
    // Inserted out of order, so only the index can produce ascending codes.
    database.execute({membro(12), membro(3), membro(9), membro(7)});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    EXPECT_EQ(panel.codes(), (std::vector<std::string>{"3", "7", "9", "12"}));
    // The select takes every column plus the row key under an alias, with names double-quoted,
    // unlike the dialect 1 case below.
    EXPECT_EQ(panel.table.selectSql(),
              "select \"TBL_MEMBROS\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"TBL_MEMBROS\" "
              "order by \"MEM_CODIGO\"");
    EXPECT_TRUE(panel.connection->connected()) << "opening connects";
    EXPECT_TRUE(panel.transacao.inProgress()) << "opening starts the transaction";
    // The connection's internal transaction must not be left running after open.
    EXPECT_FALSE(panel.connection->internalTransaction().inProgress())
        << "catalogue reads commit their transaction";
}

TEST(Table, IndexNameIgnoresLetterCase) {
    TestDatabase database;
    database.execute({membro(2), membro(1)});
    // The index was created unquoted, so the catalogue holds it in upper case; the lower-case name
    // must still match.
    Panel panel(database, "TBL_MEMBROS", "ind_cod_mem");
    panel.listFields();
    panel.table.open();
    EXPECT_EQ(panel.codes(), (std::vector<std::string>{"1", "2"}));
}

TEST(Table, DescendingIndex) {
    TestDatabase database(
        schemaWith("CREATE INDEX IND_COD_MEM",
                   "CREATE DESCENDING INDEX IND_COD_MEM ON TBL_MEMBROS (MEM_CODIGO)"));
    database.execute({membro(12), membro(3), membro(9), membro(7)});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    // A descending index reverses the rows and adds DESC to the order by.
    EXPECT_EQ(panel.codes(), (std::vector<std::string>{"12", "9", "7", "3"}));
    EXPECT_TRUE(panel.table.selectSql().ends_with("order by \"MEM_CODIGO\" DESC"));
}

TEST(Table, MultiFieldIndexInSegmentOrder) {
    TestDatabase database(
        {"create table T (A integer, B integer)", "create index T_BA on T (B, A)"});
    // Ordered by B then A the rows are (A=0,B=1), (A=2,B=1), (A=1,B=2), so A reads 0, 2, 1.
    database.execute({"insert into T values (1, 2)", "insert into T values (2, 1)",
                      "insert into T values (0, 1)"});
    Panel panel(database, "T", "T_BA");
    auto& a = panel.table.addIntegerField("A");
    panel.table.open();
    EXPECT_TRUE(panel.table.selectSql().ends_with("order by \"B\", \"A\""));
    std::vector<std::string> seen;
    for (panel.table.first(); !panel.table.eof(); panel.table.next()) seen.push_back(a.text());
    // The last next set eof but kept the last row current, so this push repeats its A; that is why
    // "1" appears twice.
    seen.push_back(a.text());
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "2", "1", "1"}));
}

TEST(Table, MissingIndexIsAListError) {
    // Without the named index, open fails with the list error text carrying -1, and the table
    // stays closed.
    TestDatabase database(schemaWithout("CREATE INDEX IND_COD_MEM"));
    Panel panel(database);
    panel.listFields();
    try {
        panel.table.open();
        FAIL();
    } catch (const base::EListError& e) {
        EXPECT_EQ(e.message(), "List index out of bounds (-1)");
    }
    EXPECT_FALSE(panel.table.active());
}

TEST(Table, PrimaryKeyOrdersWithoutIndexName) {
    TestDatabase database({"create table C (K integer not null primary key, V integer)",
                           "create table D (K integer, V integer)"});
    database.execute({"insert into C values (3, 30)", "insert into C values (1, 10)",
                      "insert into C values (2, 20)", "insert into D values (3, 30)"});
    // An empty index name: the order comes from the primary key when the table has one.
    Panel keyed(database, "C", "");
    auto& k = keyed.table.addIntegerField("K");
    keyed.table.open();
    EXPECT_EQ(k.text(), "1");
    ASSERT_EQ(keyed.table.indexDefs().size(), 1u);
    // The primary key's index is reported as both primary and unique.
    EXPECT_TRUE(keyed.table.indexDefs()[0].primary());
    EXPECT_TRUE(keyed.table.indexDefs()[0].unique);
    EXPECT_TRUE(keyed.table.selectSql().ends_with("order by \"K\""));

    Panel unkeyed(database, "D", "");
    unkeyed.table.open();
    // D has no key and no index name was given, so the select has no order by.
    EXPECT_TRUE(unkeyed.table.selectSql().ends_with("from \"D\""));
}

TEST(Table, MissingTable) {
    TestDatabase database(schemaWithout("CREATE TABLE TBL_CONFIGURACAO"));
    // Without an index name the missing table shows as the server's error: SQL code -204, with the
    // table's name in the text.
    Panel config(database, "TBL_CONFIGURACAO", "");
    try {
        config.table.open();
        FAIL();
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_NE(e.message().find("TBL_CONFIGURACAO"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(config.table.active());
    // With an index name, the index is looked for first.
    Panel missing(database, "TBL_NADA", "IND_COD_MEM");
    EXPECT_THROW(missing.table.open(), base::EListError);
}

TEST(Table, MissingColumn) {
    // The replacement table has only two columns, so binding the extra MEM_FOTO field fails at
    // open.
    TestDatabase database(schemaWith(
        "CREATE TABLE TBL_MEMBROS",
        "CREATE TABLE TBL_MEMBROS (MEM_CODIGO INTEGER NOT NULL, MEM_NOME VARCHAR(90) NOT NULL)"));
    Panel panel(database);
    panel.listFields();
    panel.table.addStringField("MEM_FOTO", 40);
    try {
        panel.table.open();
        FAIL();
    } catch (const db::EDatabaseError& e) {
        // The message starts with the table's component name and names the missing field.
        EXPECT_EQ(e.message(), "tbl_quadro: Field 'MEM_FOTO' not found");
    }
    EXPECT_FALSE(panel.table.active());
}

// Empty `actual` means the type is accepted; otherwise it is the type name the mismatch message
// reports.
struct MismatchCase {
    std::string type;
    std::string actual;  // empty: accepted
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.type; }

class CodeColumnType : public testing::TestWithParam<MismatchCase> {};

TEST_P(CodeColumnType, IntegerFieldAcceptsOnlyIntegerColumns) {
    // Each case creates the table with only the code column, of one SQL type.
    TestDatabase database({"create table TBL_MEMBROS (MEM_CODIGO " + GetParam().type + ")"});
    Panel panel(database, "TBL_MEMBROS", "");
    panel.table.addIntegerField("MEM_CODIGO");
    if (GetParam().actual.empty()) {
        EXPECT_NO_THROW(panel.table.open());
        return;
    }
    try {
        panel.table.open();
        FAIL();
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.message(),
                  "tbl_quadro: Type mismatch for field 'MEM_CODIGO', expecting: "
                  "Integer actual: " +
                      GetParam().actual);
    }
}

// integer, smallint and numeric(4,0) bind to an integer field. bigint, scaled numerics, floating
// point, text, dates and blobs are refused under the listed type names.
INSTANTIATE_TEST_SUITE_P(
    Types, CodeColumnType,
    testing::Values(MismatchCase{"integer", ""}, MismatchCase{"smallint", ""},
                    MismatchCase{"numeric(4,0)", ""}, MismatchCase{"bigint", "LargeInt"},
                    MismatchCase{"numeric(9,2)", "BCD"}, MismatchCase{"double precision", "Float"},
                    MismatchCase{"varchar(10)", "String"}, MismatchCase{"date", "Date"},
                    MismatchCase{"timestamp", "DateTime"},
                    MismatchCase{"blob sub_type 1", "Memo"}));

struct TextCase {
    std::string type;
    std::string stored;  // SQL literal
    std::string text;
};

// SQL literals longer than 20 characters are cut, with an ellipsis, in test names.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.type << " holding "
        << (c.stored.size() > 20 ? c.stored.substr(0, 20) + "..." : c.stored);
}

class NameText : public testing::TestWithParam<TextCase> {};

TEST_P(NameText, IsWhatTheClientDelivers) {
    TestDatabase database(
        {"create table TBL_MEMBROS (MEM_CODIGO integer, MEM_NOME " + GetParam().type + ")",
         "create index IND_COD_MEM on TBL_MEMBROS (MEM_CODIGO)"});
    // Code -5 also checks a negative integer read alongside the text.
    database.execute({"insert into TBL_MEMBROS values (-5, " + GetParam().stored + ")"});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    EXPECT_EQ(panel.name->text(), GetParam().text);
    EXPECT_EQ(panel.code->text(), "-5");
}

// char pads to its declared length, so 'Ana' in char(40) reads with 37 trailing spaces. varchar
// keeps stored trailing spaces. Both null and '' read as empty. Text after an embedded zero byte
// is lost. 90 characters in a varchar(100) column fit the 90-character field.
INSTANTIATE_TEST_SUITE_P(
    Columns, NameText,
    testing::Values(TextCase{"char(40)", "'Ana'", "Ana" + std::string(37, ' ')},
                    TextCase{"varchar(90)", "'Ana'", "Ana"},
                    TextCase{"varchar(90)", "'Ana  '", "Ana  "}, TextCase{"varchar(90)", "''", ""},
                    TextCase{"varchar(90)", "null", ""}, TextCase{"char(40)", "null", ""},
                    TextCase{"varchar(90)", "'P' || ascii_char(0) || 'Q'", "P"},
                    TextCase{"varchar(100)", "'" + std::string(90, 'x') + "'",
                             std::string(90, 'x')}));

TEST(Table, NullAndEmptyTexts) {
    TestDatabase database;
    Panel panel(database);
    panel.listFields();
    // Fields of an empty table read as empty text rather than failing, and still do after close.
    panel.table.open();  // empty
    EXPECT_EQ(panel.code->text(), "");
    panel.table.close();
    EXPECT_EQ(panel.name->text(), "");
}

TEST(Table, ValueLongerThanTheFieldFailsWhenRead) {
    TestDatabase database({"create table TBL_MEMBROS (MEM_CODIGO integer, MEM_NOME varchar(100))",
                           "create index IND_COD_MEM on TBL_MEMBROS (MEM_CODIGO)"});
    // 91 characters exceed the field's 90 although the column holds 100. The open succeeds and
    // only reading the text fails.
    database.execute({"insert into TBL_MEMBROS values (1, '" + std::string(91, 'y') + "')",
                      "insert into TBL_MEMBROS values (2, 'short')"});
    Panel panel(database);
    panel.listFields();
    ASSERT_NO_THROW(panel.table.open());
    try {
        panel.name->text();
        FAIL();
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(), "Size Mismatch - Field MEM_NOME size is too small for data");
    }
    // The failed read leaves the table usable, and the next row reads normally.
    panel.table.next();
    EXPECT_EQ(panel.name->text(), "short");
}

TEST(Table, NextAtTheEndTwice) {
    TestDatabase database;
    database.execute({membro(1), membro(2)});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    panel.table.next();
    EXPECT_EQ(panel.code->text(), "2");
    EXPECT_FALSE(panel.table.eof());
    // next from the last row sets eof but keeps row 2 current. A further next does no harm.
    panel.table.next();
    EXPECT_TRUE(panel.table.eof());
    EXPECT_EQ(panel.code->text(), "2");
    EXPECT_NO_THROW(panel.table.next());
    EXPECT_TRUE(panel.table.eof());
    EXPECT_EQ(panel.code->text(), "2");
}

TEST(Table, LastFetchesEveryRow) {
    TestDatabase database;
    // One execute block inserts codes 1 to 2500 in a single statement.
    database.execute(
        {"execute block as declare i integer = 1; begin "
         "while (i <= 2500) do begin "
         "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF) "
         "values (:i, 'P', 'M', 'SP'); i = i + 1; end end"});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    // Open fetches a single row, and the cache starts as one chunk of 1000.
    EXPECT_EQ(panel.table.fetchedCount(), 1) << "lazy: one row for no bound control";
    EXPECT_EQ(panel.table.cacheCapacity(), 1000u);
    // last fetches every remaining row and grows the cache to three chunks, 3000 rows of room.
    panel.table.last();
    EXPECT_EQ(panel.table.fetchedCount(), 2500);
    EXPECT_TRUE(panel.table.allFetched());
    EXPECT_TRUE(panel.table.eof());
    EXPECT_EQ(panel.table.cacheCapacity(), 3000u);
    EXPECT_EQ(panel.code->text(), "2500");
    panel.table.first();
    EXPECT_EQ(panel.code->text(), "1");
    panel.table.close();
    // close empties the cache, so nothing counts as fetched.
    EXPECT_EQ(panel.table.fetchedCount(), 0);
}

TEST(Table, SnapshotUntilReconnect) {
    TestDatabase database;
    database.execute({membro(1)});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    panel.table.last();
    EXPECT_EQ(panel.code->text(), "1");

    // Committed through another connection after this table's transaction had begun.
    database.execute({membro(2)});  // another program commits a row
    panel.table.close();
    panel.table.open();
    panel.table.last();
    // A close and reopen in the same transaction still see only the first row.
    EXPECT_EQ(panel.code->text(), "1") << "close and reopen read the same snapshot";

    // Disconnecting ends the transaction. It is started again explicitly, and the new one sees the
    // second row.
    panel.connection->close();
    EXPECT_FALSE(panel.table.active()) << "disconnect closes the datasets";
    panel.connection->open();
    panel.transacao.start();
    panel.table.open();
    panel.table.last();
    EXPECT_EQ(panel.code->text(), "2");
}

TEST(Table, PostIsCommittedAtDisconnect) {
    TestDatabase database;
    database.execute({membro(5, "Velho")});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    // Checked before edit, so a read-only table fails here rather than inside edit.
    ASSERT_TRUE(panel.table.canModify());
    panel.table.edit();
    panel.name->setText("Novo");
    panel.table.post();
    EXPECT_EQ(panel.name->text(), "Novo");
    // The update is in the panel's uncommitted transaction, so a separate read still sees the old
    // name.
    EXPECT_EQ(database.rows("select MEM_NOME from TBL_MEMBROS"), (Rows{{"Velho"}}))
        << "not visible to others before the commit";

    // Closing the connection commits. The full row then shows the new name, with the other columns
    // untouched.
    panel.connection->close();
    EXPECT_EQ(database.rows("select MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF from TBL_MEMBROS"),
              (Rows{{"5", "Novo", "Marca", "SP"}}));
}

TEST(Table, InsertThenEditTheNewRow) {
    TestDatabase database({"create table T (A integer, B varchar(10))"});
    Panel panel(database, "T", "");
    auto& a = panel.table.addIntegerField("A");
    auto& b = panel.table.addStringField("B", 10);
    panel.table.open();
    // edit on an empty table starts an insert.
    panel.table.edit();  // empty table: inserts
    a.setText("7");
    b.setText("sete");
    panel.table.post();
    // The row key came back with the insert, so the new row can change again.
    panel.table.edit();
    b.setText("SETE");
    panel.table.post();
    panel.connection->close();
    EXPECT_EQ(database.rows("select A, B from T"), (Rows{{"7", "SETE"}}));
}

TEST(Table, DeleteByRowKey) {
    TestDatabase database;
    database.execute({membro(1), membro(2), membro(3)});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    panel.table.next();
    ASSERT_EQ(panel.code->text(), "2");
    // Deletes the current row, code 2, through its row key.
    panel.table.remove();
    panel.connection->close();
    EXPECT_EQ(database.rows("select MEM_CODIGO from TBL_MEMBROS order by 1"), (Rows{{"1"}, {"3"}}));
}

TEST(Table, JoinViewIsReadOnly) {
    // A view over two tables has a 16-byte row key: not a plain table.
    TestDatabase database({"create table T (A integer)", "create table U (B integer)",
                           "create view V (A, B) as select A, B from T join U on U.B = T.A"});
    database.execute({"insert into T values (1)", "insert into U values (1)"});
    // The view opens for reading; only changes are refused.
    Panel panel(database, "V", "");
    panel.table.addIntegerField("A");
    panel.table.open();
    EXPECT_FALSE(panel.table.canModify());
    try {
        panel.table.edit();
        FAIL();
    } catch (const db::EDatabaseError& e) {
        // Editing a table that cannot be modified raises this message, prefixed by the table's
        // name.
        EXPECT_EQ(e.message(), "tbl_quadro: Cannot modify a read-only dataset");
    }
}

TEST(Table, ComputedColumnIsReadOnlyAndNotWritten) {
    // B is computed from A, so it cannot be written.
    TestDatabase database({"create table T (A integer not null, B computed by (A * 2))"});
    database.execute({"insert into T (A) values (4)"});
    Panel panel(database, "T", "");
    auto& a = panel.table.addIntegerField("A");
    panel.table.open();
    ASSERT_EQ(panel.table.columns().size(), 2u);
    // A is declared not null, hence required; the computed B is read-only.
    EXPECT_TRUE(panel.table.columns()[0].required);
    EXPECT_FALSE(panel.table.columns()[0].readOnly);
    EXPECT_TRUE(panel.table.columns()[1].readOnly);
    EXPECT_TRUE(panel.table.canModify());
    panel.table.edit();
    a.setText("5");
    // Only A is written. B follows on the server as 5 * 2 = 10.
    panel.table.post();
    panel.connection->close();
    EXPECT_EQ(database.rows("select A, B from T"), (Rows{{"5", "10"}}));
}

TEST(Table, DialectOneWritesNamesUnquoted) {
    std::vector<std::string> ddl = paineldb::panelSchema();
    // The second argument creates the database in dialect 1.
    TestDatabase database(ddl, 1);
    database.execute({membro(2), membro(1)});
    // The name is given with spaces and in lower case. The select shows it trimmed, upper-cased
    // and unquoted.
    Panel panel(database, " tbl_membros ", "IND_COD_MEM");
    panel.listFields();
    panel.table.open();
    EXPECT_EQ(panel.connection->sqlDialect(), 1);
    EXPECT_EQ(panel.table.selectSql(),
              "select TBL_MEMBROS.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from TBL_MEMBROS "
              "order by MEM_CODIGO");
    EXPECT_EQ(panel.codes(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(panel.table.canModify());
}

TEST(Table, NameWithADoubleQuote) {
    // Table A"B with column C"D: inside a quoted name, a double quote is written twice.
    TestDatabase database({"create table \"A\"\"B\" (\"C\"\"D\" integer)",
                           "create index IX on \"A\"\"B\" (\"C\"\"D\")"});
    database.execute({"insert into \"A\"\"B\" values (2)", "insert into \"A\"\"B\" values (1)"});
    Panel panel(database, "A\"B", "IX");
    auto& c = panel.table.addIntegerField("C\"D");
    panel.table.open();
    EXPECT_EQ(panel.table.selectSql(),
              "select \"A\"\"B\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"A\"\"B\" "
              "order by \"C\"\"D\"");
    EXPECT_EQ(c.text(), "1");
    ASSERT_TRUE(panel.table.canModify());
    panel.table.edit();
    c.setText("9");
    panel.table.post();
    panel.connection->close();
    // The row holding 1 became 9, so the sorted rows read 2, then 9.
    EXPECT_EQ(database.rows("select \"C\"\"D\" from \"A\"\"B\" order by 1"), (Rows{{"2"}, {"9"}}));
}

TEST(Table, CatalogueReadAtEveryOpen) {
    TestDatabase database;
    database.execute({membro(1), membro(2)});
    Panel panel(database);
    panel.listFields();
    panel.table.open();
    EXPECT_EQ(panel.code->text(), "1");
    // Disconnecting here leaves the next open to connect again.
    panel.connection->close();
    // Another program makes the index descending between two opens.
    database.execute({"drop index IND_COD_MEM"});
    database.execute({"create descending index IND_COD_MEM on TBL_MEMBROS (MEM_CODIGO)"});
    // This open rereads the catalogue, so the now-descending index puts code 2 first.
    panel.table.open();
    EXPECT_EQ(panel.code->text(), "2");
}

// What one open asks of the catalogue comes from one statement in the
// table's own transaction, which also reads ahead for the other tables of
// the connection; the statements that write are prepared at the first
// change. These cases hold the behaviour that arrangement could lose.

// Two tables on one connection and transaction, as the data module has them.
struct TwoTables {
    // Same ownership order as Panel: the connection outlives the transaction and both tables.
    std::unique_ptr<db::Connection> connection;
    db::Transaction transacao;
    db::Table first, second;

    TwoTables(const TestDatabase& database, const std::string& firstName,
              const std::string& secondName)
        : connection(database.connection()),
          transacao(connection.get()),
          first("tbl_produto"),
          second("tbl_quadro") {
        connection->setDefaultTransaction(&transacao);
        // Both tables share the connection and the transaction; no fields or index names are set
        // here.
        for (auto [table, name] : {std::pair{&first, firstName}, std::pair{&second, secondName}}) {
            table->setDatabase(connection.get());
            table->setTransaction(&transacao);
            table->setTableName(name);
        }
    }
};

// The server's own text for a relation name the catalogue cannot take,
// asked the plain way.
std::string catalogueErrorFor(const TestDatabase& database, const std::string& relation) {
    // Uses its own connection and transaction, so the panel's are untouched. It returns the
    // server's message, or "no error" if the lookup runs.
    auto c = database.connection();
    c->open();
    db::Transaction t(c.get());
    t.start();
    db::Statement s(*c, t);
    s.prepare("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME = ?");
    s.setBytes(0, relation);
    try {
        s.execute();
    } catch (const db::EIBInterBaseError& e) {
        return e.message();
    }
    return "no error";
}

TEST(TableCatalogue, AFailedReadIsTheServersErrorAndLeavesTheTransactionUsable) {
    TestDatabase database;
    database.execute({membro(4)});
    // Not UTF-8, which the catalogue's names are: the server refuses the
    // parameter before any row is read.
    const std::string malformed = "TBL_\xff\xfe";
    // The expected text comes from the server itself, not from a literal.
    const std::string expected = catalogueErrorFor(database, malformed);
    ASSERT_NE(expected, "no error");

    Panel panel(database, malformed, "");
    panel.listFields();
    try {
        panel.table.open();
        FAIL() << "a name the catalogue cannot take must fail";
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_EQ(e.message(), expected);
    }
    EXPECT_FALSE(panel.table.active());
    // The failed catalogue read leaves the table's transaction running.
    EXPECT_TRUE(panel.transacao.inProgress());

    // The same transaction reads on, and the table opens once its name is right.
    panel.table.setTableName("TBL_MEMBROS");
    // Opening with a valid name in the same transaction proves it is still usable.
    panel.table.setIndexName("IND_COD_MEM");
    ASSERT_NO_THROW(panel.table.open());
    EXPECT_EQ(panel.code->text(), "4");
}

TEST(TableCatalogue, ATableWhoseNameCannotBeReadDoesNotFailTheOthers) {
    TestDatabase database;
    database.execute({membro(2), membro(1)});
    // The first table's name is refused by the catalogue; the second's is valid.
    TwoTables tables(database, "TBL_\xff\xfe", "TBL_MEMBROS");
    tables.second.setIndexName("IND_COD_MEM");
    auto& code = tables.second.addIntegerField("MEM_CODIGO");
    // The good table opens first and reads ahead for the other one.
    ASSERT_NO_THROW(tables.second.open());
    EXPECT_EQ(code.text(), "1");
    try {
        tables.first.open();
        FAIL() << "the catalogue cannot take that name";
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_EQ(e.message(), catalogueErrorFor(database, "TBL_\xff\xfe"));
    }
    // The second table stays open after the first one fails.
    EXPECT_TRUE(tables.second.active());
}

TEST(TableCatalogue, EachTableGetsItsOwnColumnsAndIndexes) {
    TestDatabase database({"create table A (K integer not null primary key, V integer)",
                           "create table B (X integer, Y computed by (X + 1))",
                           "create descending index B_X on B (X)"});
    database.execute({"insert into A values (2, 20)", "insert into A values (1, 10)",
                      "insert into B (X) values (5)", "insert into B (X) values (7)"});
    // A has a primary key; B has a computed column and a descending index. Both are read in one
    // transaction.
    TwoTables tables(database, "A", "B");
    tables.second.setIndexName("B_X");
    auto& k = tables.first.addIntegerField("K");
    auto& x = tables.second.addIntegerField("X");
    tables.first.open();
    tables.second.open();
    EXPECT_EQ(k.text(), "1");
    EXPECT_TRUE(tables.first.selectSql().ends_with("order by \"K\""));
    ASSERT_EQ(tables.first.indexDefs().size(), 1u);
    EXPECT_TRUE(tables.first.indexDefs()[0].primary());
    // Under the descending index on X, 7 comes before 5.
    EXPECT_EQ(x.text(), "7") << "B read ahead still orders by its own descending index";
    ASSERT_EQ(tables.second.indexDefs().size(), 1u);
    EXPECT_EQ(tables.second.indexDefs()[0].name, "B_X");
    ASSERT_EQ(tables.second.columns().size(), 2u);
    EXPECT_TRUE(tables.second.columns()[1].readOnly) << "Y is computed";
    EXPECT_TRUE(tables.first.canModify());
    EXPECT_TRUE(tables.second.canModify());
}

TEST(TableCatalogue, WhatWasReadAheadDoesNotOutliveTheTransaction) {
    TestDatabase database;
    database.execute({membro(1), membro(2), "insert into TBL_BIBLIOTECA (BIB_CODIGO) values (1)"});
    TwoTables tables(database, "TBL_BIBLIOTECA", "TBL_MEMBROS");
    tables.first.setIndexName("IND_PROMOCAO");
    tables.second.setIndexName("IND_COD_MEM");
    auto& code = tables.second.addIntegerField("MEM_CODIGO");
    tables.first.open();  // reads TBL_MEMBROS ahead
    // Closing ends the transaction in which TBL_MEMBROS was read ahead.
    tables.connection->close();
    database.execute({"drop index IND_COD_MEM"});
    database.execute({"create descending index IND_COD_MEM on TBL_MEMBROS (MEM_CODIGO)"});
    tables.connection->open();
    tables.transacao.start();
    tables.first.open();
    tables.second.open();
    EXPECT_EQ(code.text(), "2") << "the new transaction read the index as it is now";
}

TEST(TableChanges, TheFirstChangeAfterEachReconnectPreparesItsStatements) {
    TestDatabase database;
    database.execute({membro(1, "Um"), membro(2, "Dois")});
    Panel panel(database);
    panel.listFields();
    auto& address = panel.table.addStringField("MEM_ENDERECO", 90);
    auto& state = panel.table.addStringField("MEM_UF", 2);
    // Two rounds separated by reconnects, and each must write successfully.
    for (const char* name : {"Primeiro", "Segundo"}) {
        panel.table.open();
        ASSERT_TRUE(panel.table.canModify());
        panel.table.edit();
        panel.name->setText(name);
        panel.table.post();
        panel.table.next();
        panel.table.remove();  // row 2, by its key of this transaction
        // Inserts code 3, filling the same four columns the membro helper fills.
        panel.table.insert();
        panel.code->setText("3");
        panel.name->setText(name);
        address.setText("Rua");
        state.setText("SP");
        panel.table.post();
        // A refresh: the transaction ends and its statements are released.
        panel.connection->close();
        panel.connection->open();
        panel.transacao.start();
        EXPECT_EQ(database.rows("select MEM_CODIGO, MEM_NOME from TBL_MEMBROS order by 1"),
                  (Rows{{"1", name}, {"3", name}}));
        // The next round deletes the row inserted by this one.
    }
}

TEST(TableChanges, StatementsThatCannotBePreparedMakeTheTableReadOnlyAtTheFirstEdit) {
    // CLERK may only select from T.
    TestDatabase database({"create table T (A integer)", "grant select on T to CLERK"});
    database.execute({"insert into T values (1)"});
    // A second connection to the same database file, made as CLERK.
    auto connection = dbtest::makeConnection(database.path(), {"user_name=CLERK"});
    db::Transaction transaction(connection.get());
    db::Table table("tbl_quadro");
    table.setDatabase(connection.get());
    table.setTransaction(&transaction);
    table.setTableName("T");
    auto& a = table.addIntegerField("A");
    table.open();
    EXPECT_EQ(a.text(), "1") << "reading needs only the select privilege";
    EXPECT_TRUE(table.canModify()) << "nothing has tried to write yet";
    // Both attempts fail with the same message and leave the table browsing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            table.edit();
            FAIL() << "an update without the privilege cannot be prepared";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.message(), "tbl_quadro: Cannot modify a read-only dataset");
        }
        EXPECT_FALSE(table.canModify());
        EXPECT_EQ(table.state(), db::DatasetState::Browse);
    }
    // Read-only for good: a reopen does not make it writable again.
    table.close();
    // Reopening does not make the table writable again.
    table.open();
    EXPECT_FALSE(table.canModify());
}

}  // namespace
