// The client library, the connection and its transactions against real
// embedded databases (and the loopback server where it matters).

#include "db/fixture.hpp"
#include "tools/painel_db/schema.hpp"

#include "db/client_library.hpp"
#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <sstream>

namespace {

using dbtest::TestDatabase;

// Whether the installation set FIREBIRD before this process loaded the client.
const bool kFirebirdPreset = std::getenv("FIREBIRD") != nullptr;

std::string scalar(db::Connection& c, db::Transaction& t, const std::string& sql) {
    db::Statement s(c, t);
    s.prepare(sql);
    s.execute();
    if (!s.fetch()) return "<none>";
    db::Value v = s.value(0);
    if (v.null) return "<null>";
    return v.bytes.empty() ? std::to_string(v.integer) : v.bytes;
}

// A connection, connected, and a transaction started on it: where most
// tests here begin. The transaction ends (by its default action) first.
struct Session {
    // Declared before transaction so it is built first, as transaction's initializer needs
    // connection.get(), and destroyed last.
    std::unique_ptr<db::Connection> connection;
    db::Transaction transaction;

    explicit Session(std::unique_ptr<db::Connection> c)
        : connection(std::move(c)), transaction(connection.get()) {
        connection->open();
        transaction.start();
    }
    // The leading :: selects the free function rather than recursing into this member.
    std::string scalar(const std::string& sql) { return ::scalar(*connection, transaction, sql); }
};

// --- the client library ---------------------------------------------------

TEST(ClientLibrary, MissingLibraryNamesTheFile) {
    try {
        // Only the library name is given; construction itself must fail, naming that file in the
        // client error.
        db::Connection connection("libpainel-no-such-client.so.7");
        FAIL() << "constructed without a library";
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(),
                  "InterBase library libpainel-no-such-client.so.7 not found in the path. "
                  "Please install InterBase to use this functionality");
    }
}

TEST(ClientLibrary, MissingEntryPointIsAnOperatingSystemError) {
    try {
        // PAINEL_FAKE_CLIENT lacks entry points: construction fails with an OS error whose code,
        // 127, also starts the message's first line.
        db::Connection connection(PAINEL_FAKE_CLIENT);
        FAIL() << "constructed with an incomplete library";
    } catch (const base::EOSError& e) {
        EXPECT_EQ(e.code(), 127);
        EXPECT_STREQ(e.kind(), "EOSError");
        EXPECT_TRUE(e.message().starts_with("System Error.  Code: 127.\r\n")) << e.message();
        // The first entry point it lacks.
        EXPECT_NE(e.message().find("isc_create_database"), std::string::npos) << e.message();
    }
}

// Two connections and an explicit load of the same name all yield one ClientLibrary object, so the
// library is loaded once per process.
TEST(ClientLibrary, LoadedOnceForEveryConnection) {
    db::Connection a;
    db::Connection b;
    EXPECT_EQ(&a.client(), &b.client());
    EXPECT_EQ(&a.client(), &db::ClientLibrary::load("libfbclient.so.2"));
}

TEST(ClientLibrary, EmbeddedRootSelectsSharedEngine) {
    // Skipped when FIREBIRD was set before start; otherwise building a connection must set
    // FIREBIRD and FIREBIRD_LOCK and prepare a root with firebird.conf and firebird.msg.
    if (kFirebirdPreset) GTEST_SKIP() << "FIREBIRD set by the environment";
    db::Connection connection;
    const char* root = std::getenv("FIREBIRD");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(std::getenv("FIREBIRD_LOCK"), nullptr);
    std::ifstream conf(std::string(root) + "/firebird.conf");
    std::stringstream text;
    text << conf.rdbuf();
    EXPECT_NE(text.str().find("ServerMode = SuperClassic"), std::string::npos);
    std::ifstream msg(std::string(root) + "/firebird.msg");
    EXPECT_TRUE(msg.good()) << "messages file not linked";
}

// A second process (painel-db, as the counter's program) changes the
// database while this one has it open without a server.
TEST(ClientLibrary, SecondProcessWritesWhileOpen) {
    TestDatabase database;
    database.execute({"insert into TBL_CONFIGURACAO (COD_SENHA) values (5)"});
    Session session(database.connection());
    EXPECT_EQ(session.scalar("select COD_SENHA from TBL_CONFIGURACAO"), "5");

    // An empty settings file of the test's own: the user comes from the
    // environment.
    const std::string settings = database.folder().file("empty.conf");
    // The temporary ofstream creates the empty file and closes it at the end of the statement,
    // before chmod limits it to the owner.
    std::ofstream(settings).flush();
    ::chmod(settings.c_str(), 0600);
    // Paths are single-quoted for the shell, and the tool's output is thrown away; the tool is
    // asked to store 7 in the database the session holds open.
    std::string command = "PAINEL_USER=SYSDBA PAINEL_CONFIG='" + settings + "' '" + PAINEL_DB_TOOL +
                          "' senha '" + database.path() + "' 7 >/dev/null";
    // system returns 0 only when the shell and the tool both succeed.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // Still the old snapshot; the new number after a reconnect.
    EXPECT_EQ(session.scalar("select COD_SENHA from TBL_CONFIGURACAO"), "5");
    // Closing ends the running transaction, so the next start takes a snapshot that includes the
    // other process's 7.
    session.connection->close();
    session.connection->open();
    session.transaction.start();
    EXPECT_EQ(session.scalar("select COD_SENHA from TBL_CONFIGURACAO"), "7");
}

// --- connecting -------------------------------------------------------------

TEST(Connection, DatabaseNameMissing) {
    db::Connection connection;
    connection.setParams(dbtest::embeddedParams());
    try {
        // Parameters are set but no database name, so setConnected(true) throws a client error
        // before attaching, and the connection stays disconnected.
        connection.setConnected(true);
        FAIL();
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(), "Database name is missing");
    }
    EXPECT_FALSE(connection.connected());
}

// The one rule the module, the watch and the live reader go by: which
// failures leave the attachment of no use, so that only a fresh connect
// reads again.
TEST(Connection, WhichFailuresLoseTheConnection) {
    struct Case {
        const char* what;
        std::exception_ptr failure;
        bool lost;
    };
    // Builds a server error with SQL code -902 and the given status code, so the cases differ only
    // in the status code.
    const auto server = [](std::intptr_t code) {
        return std::make_exception_ptr(db::EIBInterBaseError("server", -902, code));
    };
    const Case cases[] = {
        {"no answer on the network", server(isc_net_read_err), true},
        {"nothing could be sent", server(isc_net_write_err), true},
        {"connection refused", server(isc_network_error), true},
        {"the attachment was deleted", server(isc_att_shutdown), true},
        {"the database was shut down", server(isc_shutdown), true},
        {"the server forgot the attachment", server(isc_bad_db_handle), true},
        {"a wrong password", server(isc_login), false},
        {"a missing table", server(isc_dsql_relation_err), false},
        {"a client-side error", std::make_exception_ptr(db::EIBClientError("client")), false},
        {"no failure at all", nullptr, false},
    };
    // lostBy only inspects the failure it is given; no database needs to be attached.
    db::Connection connection;
    for (const Case& c : cases) EXPECT_EQ(connection.lostBy(c.failure), c.lost) << c.what;
    // An attachment its deadline aborted is lost whatever the failure says.
    connection.markLost();
    EXPECT_TRUE(connection.lostBy(std::make_exception_ptr(db::EIBClientError("client"))));
}

TEST(Connection, ConnectingTwiceDoesNothing) {
    TestDatabase database;
    auto connection = database.connection();
    // The second setConnected(true) keeps the same handle and does not attach again; both dialects
    // read 3 on this dialect 3 database.
    connection->setConnected(true);
    isc_db_handle first = *connection->handle();
    connection->setConnected(true);
    EXPECT_EQ(*connection->handle(), first);
    EXPECT_EQ(connection->sqlDialect(), 3);
    EXPECT_EQ(connection->dbSqlDialect(), 3);
}

TEST(Connection, DialectOneDatabaseLowersTheClientDialect) {
    // The client dialect starts at 3, drops to the database's dialect 1 on connect, and stays 1
    // after a reconnect.
    TestDatabase database({"create table T (A integer)"}, 1);
    auto connection = database.connection();
    EXPECT_EQ(connection->sqlDialect(), 3);
    connection->open();
    EXPECT_EQ(connection->dbSqlDialect(), 1);
    EXPECT_EQ(connection->sqlDialect(), 1);
    connection->close();
    connection->open();
    EXPECT_EQ(connection->sqlDialect(), 1);
}

TEST(Connection, MissingFileIsAServerError) {
    dbtest::TempFolder folder;
    auto connection = dbtest::makeConnection(folder.file("none.fdb"), dbtest::embeddedParams());
    try {
        // A missing file fails at attach with -902 and isc_io_error; the checks pin the text: the
        // SQL code's message first, status lines joined by CRLF, the file named, no final period,
        // no blank line.
        connection->open();
        FAIL();
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_STREQ(e.kind(), "EIBInterBaseError");
        EXPECT_EQ(e.sqlCode(), -902);
        EXPECT_EQ(e.iscCode(), isc_io_error);
        // The SQL code's message, then the status messages, one a line.
        auto lineBreak = e.message().find("\r\n");
        ASSERT_NE(lineBreak, std::string::npos) << e.message();
        EXPECT_TRUE(e.message().starts_with("Unsuccessful execution caused by a system error"))
            << e.message();
        EXPECT_NE(e.message().find("none.fdb"), std::string::npos) << e.message();
        EXPECT_NE(e.message().back(), '.');
        EXPECT_EQ(e.message().find("\n\n"), std::string::npos);
    }
    EXPECT_FALSE(connection->connected());
}

TEST(Connection, ServerUnreachable) {
    // Nothing listens on this port of the loopback address.
    auto connection = dbtest::makeConnection("127.0.0.1/3059:/tmp/painel-none.fdb",
                                             {"user_name=SYSDBA", "password=x"});
    try {
        connection->open();
        FAIL();
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_EQ(e.sqlCode(), -902);
        EXPECT_NE(e.message().find("Unable to complete network request"), std::string::npos)
            << e.message();
    }
    EXPECT_FALSE(connection->connected());
}

TEST(Connection, WrongPasswordOnTheServer) {
    // Skipped without a server; the status code must be isc_login and the text must mention the
    // password, while the connection stays closed.
    DBTEST_REQUIRE_SERVER(server);
    auto connection =
        dbtest::makeConnection(server.databaseName("employee-none.fdb"),
                               {"user_name=" + server.user, "password=" + server.password + "x"});
    try {
        connection->open();
        FAIL();
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_EQ(e.iscCode(), isc_login) << e.message();
        EXPECT_NE(e.message().find("password"), std::string::npos) << e.message();
        // The password itself is never part of the text.
        EXPECT_EQ(e.message().find(server.password), std::string::npos);
    }
    EXPECT_FALSE(connection->connected());
}

TEST(Connection, ServerDatabaseRoundTrip) {
    DBTEST_REQUIRE_SERVER(server);
    // The process id in the file name keeps concurrent runs apart; the file is removed through the
    // server's folder afterwards.
    std::string file = "roundtrip-" + std::to_string(::getpid()) + ".fdb";
    auto connection = dbtest::makeConnection(server.databaseName(file), server.params());
    paineldb::createDatabase(*connection);
    EXPECT_EQ(connection->dbSqlDialect(), 3);
    {
        db::Transaction transaction(connection.get());
        transaction.start();
        EXPECT_EQ(scalar(*connection, transaction, "select 40 + 2 from RDB$DATABASE"), "42");
    }
    connection->close();
    std::remove((server.folder + "/" + file).c_str());
}

// What keeps a database file safe when the panel opens it without a server:
// while a server has the file open, opening it directly is refused.
TEST(Connection, DirectAccessRefusedWhileTheServerHoldsTheFile) {
    DBTEST_REQUIRE_SERVER(server);
    std::string file = "held-" + std::to_string(::getpid()) + ".fdb";
    auto remote = dbtest::makeConnection(server.databaseName(file), server.params());
    paineldb::createDatabase(*remote);
    // The same file reached by its local path with embedded parameters, while remote still holds
    // it.
    auto local = dbtest::makeConnection(server.folder + "/" + file, dbtest::embeddedParams());
    EXPECT_THROW(local->open(), db::EIBInterBaseError);
    EXPECT_FALSE(local->connected());
    remote->close();
    std::remove((server.folder + "/" + file).c_str());
}

TEST(Connection, NoPermissionIsARoleError) {
    TestDatabase database;
    // PAINEL_GUEST attaches but has no rights on TBL_MEMBROS, so the select raises the role
    // subclass with SQL code -551.
    Session session(dbtest::makeConnection(database.path(), {"user_name=PAINEL_GUEST"}));
    try {
        session.scalar("select count(*) from TBL_MEMBROS");
        FAIL();
    } catch (const db::EIBInterBaseRoleError& e) {
        EXPECT_EQ(e.sqlCode(), -551);
        EXPECT_STREQ(e.kind(), "EIBInterBaseRoleError");
        EXPECT_NE(e.message().find("no permission"), std::string::npos) << e.message();
    }
}

// --- the connection request -------------------------------------------------

struct UserCase {
    std::string line;
    std::string currentUser;
};

// gtest prints each parameter as its quoted line in test names and failures.
void PrintTo(const UserCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ConnectAs : public testing::TestWithParam<UserCase> {};

TEST_P(ConnectAs, SendsTheUserName) {
    // The static database is created on the first instance and shared by all; each case connects
    // with just its one parameter line and reads CURRENT_USER.
    static TestDatabase database;
    Session session(dbtest::makeConnection(database.path(), {GetParam().line}));
    EXPECT_EQ(session.scalar("select CURRENT_USER from RDB$DATABASE"), GetParam().currentUser);
}

// The key is matched without regard to case and may carry the isc_dpb_ prefix; four values come
// back upper-cased, while the one with a leading blank keeps its case and blank.
INSTANTIATE_TEST_SUITE_P(Lines, ConnectAs,
                         testing::Values(UserCase{"user_name=sysdba", "SYSDBA"},
                                         UserCase{"USER_NAME=sysdba", "SYSDBA"},
                                         UserCase{"isc_dpb_user_name=sysdba", "SYSDBA"},
                                         UserCase{"user_name=counter", "COUNTER"},
                                         // The blank is sent as part of the name.
                                         UserCase{"user_name= sysdba", " sysdba"}));

TEST(Connection, BlankBeforeTheNameFailsBeforeAttaching) {
    TestDatabase database;
    // The leading blank becomes part of the key, which is then unknown; the error rises while
    // building the request, so nothing attaches.
    auto connection = dbtest::makeConnection(database.path(), {" user_name=sysdba"});
    try {
        connection->open();
        FAIL();
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(), "DPB Constant ( user_name) is unknown");
    }
    EXPECT_FALSE(connection->connected());
}

TEST(Connection, RequestBuiltOnceUntilParamsChange) {
    TestDatabase database;
    auto connection = dbtest::makeConnection(database.path(), {"user_name=sysdba"});
    connection->open();
    // dpb() holds the request built at the last connect: the same parameters give the same bytes,
    // and new ones take effect only at the next open.
    const std::string first = connection->dpb();
    connection->close();
    connection->setParams({"user_name=sysdba"});
    connection->open();
    EXPECT_EQ(connection->dpb(), first);
    connection->close();
    connection->setParams({"user_name=sysdba", "password="});
    EXPECT_EQ(connection->dpb(), first);  // not before the next connect
    connection->open();
    // Adding an empty password appends exactly two bytes to the earlier request.
    EXPECT_EQ(connection->dpb(), first + std::string("\x1d\x00", 2));
}

// --- transactions -----------------------------------------------------------

TEST(Transaction, StartNeedsAnOpenDatabase) {
    TestDatabase database;
    auto connection = database.connection();
    db::Transaction transaction(connection.get());
    try {
        // The connection is neither open nor marked from stored settings, so setActive(true)
        // throws instead of connecting.
        transaction.setActive(true);
        FAIL();
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(), "Cannot perform operation -- DB is not open");
    }
    EXPECT_FALSE(transaction.inProgress());
    EXPECT_FALSE(connection->connected());
}

TEST(Transaction, StartConnectsADatabaseMarkedFromStoredSettings) {
    TestDatabase database;
    auto connection = database.connection();
    // With the stored-connected mark, start connects first; with no parameters the tpb is present
    // but empty.
    connection->setStoredConnected(true);
    db::Transaction transaction(connection.get());
    transaction.start();
    EXPECT_TRUE(connection->connected());
    EXPECT_TRUE(transaction.inProgress());
    ASSERT_NE(transaction.tpb(), nullptr);
    EXPECT_TRUE(transaction.tpb()->empty());
}

// start on a running transaction keeps its handle and snapshot, so another connection's insert
// stays invisible until close ends it and a new start begins one.
TEST(Transaction, StartingARunningTransactionKeepsItsSnapshot) {
    TestDatabase database;
    Session session(database.connection());
    isc_tr_handle handle = *session.transaction.handle();
    const std::string count = "select count(*) from TBL_BIBLIOTECA";
    EXPECT_EQ(session.scalar(count), "0");

    database.execute({"insert into TBL_BIBLIOTECA (BIB_CODIGO) values (1)"});
    session.transaction.start();
    EXPECT_EQ(*session.transaction.handle(), handle);
    EXPECT_EQ(session.scalar(count), "0");

    session.connection->close();
    EXPECT_FALSE(session.transaction.inProgress());
    session.connection->open();
    session.transaction.start();
    EXPECT_EQ(session.scalar(count), "1");
}

// buildTpb trims names, ignores blank lines, matches without regard to case, accepts the isc_tpb_
// prefix, gives an empty block for no names and throws on an unknown name.
TEST(Transaction, ParameterBlockFromNames) {
    struct Case {
        std::vector<std::string> lines;
        std::string block;
    };
    const Case cases[] = {
        {{}, ""},
        {{"", "  "}, ""},
        {{"read", "read_committed", "rec_version", "nowait"},
         std::string("\x03\x08\x0f\x11\x07", 5)},
        {{" ISC_TPB_Concurrency ", "write", "wait"}, std::string("\x03\x02\x09\x06", 4)},
        {{"consistency", "no_rec_version"}, std::string("\x03\x01\x12", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lines));
        EXPECT_EQ(db::buildTpb(c.lines), c.block);
    }
    try {
        db::buildTpb({"read", "snapshot"});
        FAIL();
    } catch (const db::EIBClientError& e) {
        EXPECT_EQ(e.message(), "TPB Constant (snapshot) is unknown");
    }
}

TEST(Transaction, ReadOnlyReadCommittedSeesEachCommitAndHoldsNothingBack) {
    TestDatabase database;
    auto connection = database.connection();
    connection->open();
    db::Transaction reader(connection.get());
    // Read-only, read-committed with record versions and no wait: the block built at start must
    // equal buildTpb of these parameters.
    reader.setParams({"read", "read_committed", "rec_version", "nowait"});
    reader.start();
    ASSERT_NE(reader.tpb(), nullptr);
    EXPECT_EQ(*reader.tpb(), db::buildTpb(reader.params()));
    const std::string count = "select count(*) from TBL_BIBLIOTECA";
    EXPECT_EQ(scalar(*connection, reader, count), "0");

    database.execute({"insert into TBL_BIBLIOTECA (BIB_CODIGO) values (1)"});
    EXPECT_EQ(scalar(*connection, reader, count), "1") << "the same transaction sees the commit";
    // Still running, it holds back neither garbage collection nor the
    // oldest active transaction: the engine counts it as committed.
    const long long id =
        std::stoll(scalar(*connection, reader, "select current_transaction from RDB$DATABASE"));
    database.execute({"insert into TBL_BIBLIOTECA (BIB_CODIGO) values (2)"});
    db::Transaction monitor(connection.get());
    monitor.start();
    const std::string oldestActive = "select MON$OLDEST_ACTIVE from MON$DATABASE";
    // The oldest active transaction lies past the reader's number, so the still-running reader
    // does not hold it back.
    EXPECT_GT(std::stoll(scalar(*connection, monitor, oldestActive)), id);
    monitor.commit();

    db::Statement insert(*connection, reader);
    insert.prepare("insert into TBL_BIBLIOTECA (BIB_CODIGO) values (3)");
    // The reader is read-only, so an insert through it must fail on execute.
    EXPECT_THROW(insert.execute(), db::EIBInterBaseError) << "it writes nothing";
}

// Closing the connection commits the open transaction: the row unseen by database.rows before
// close is there after, and prepared statements are released.
TEST(Transaction, DisconnectCommits) {
    TestDatabase database;
    Session session(database.connection());
    db::Statement insert(*session.connection, session.transaction);
    insert.prepare("insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (?, ?)");
    insert.setInteger(0, 8);
    insert.setBytes(1, "Arroz");
    insert.execute();
    EXPECT_TRUE(database.rows("select BIB_LIVRO from TBL_BIBLIOTECA").empty());

    session.connection->close();
    EXPECT_FALSE(session.transaction.inProgress());
    EXPECT_FALSE(insert.prepared()) << "statements are released when the transaction ends";
    EXPECT_EQ(database.rows("select BIB_CODIGO, BIB_LIVRO from TBL_BIBLIOTECA"),
              (std::vector<std::vector<std::string>>{{"8", "Arroz"}}));
}

// Leaving the scope destroys the transaction before the connection, and the executed insert is
// committed.
TEST(Transaction, DestructionCommits) {
    TestDatabase database;
    {
        Session session(database.connection());
        db::Statement insert(*session.connection, session.transaction);
        insert.prepare("insert into TBL_BIBLIOTECA (BIB_CODIGO) values (3)");
        insert.execute();
    }
    EXPECT_EQ(database.rows("select BIB_CODIGO from TBL_BIBLIOTECA"),
              (std::vector<std::vector<std::string>>{{"3"}}));
}

// Resetting the connection while the transaction runs ends it and clears its default database; the
// insert is still committed.
TEST(Transaction, ConnectionDestroyedWhileTransactionRunsCommitsToo) {
    TestDatabase database;
    {
        Session session(database.connection());
        db::Statement insert(*session.connection, session.transaction);
        insert.prepare("insert into TBL_BIBLIOTECA (BIB_CODIGO) values (4)");
        insert.execute();
        session.connection.reset();
        EXPECT_FALSE(session.transaction.inProgress());
        EXPECT_EQ(session.transaction.defaultDatabase(), nullptr);
    }
    EXPECT_EQ(database.rows("select BIB_CODIGO from TBL_BIBLIOTECA"),
              (std::vector<std::vector<std::string>>{{"4"}}));
}

// --- the load step ----------------------------------------------------------

TEST(Loaded, ConnectsAndStartsStoredActiveTransactions) {
    TestDatabase database;
    auto connection = database.connection();
    db::Transaction stored(connection.get());
    db::Transaction idle(connection.get());
    stored.setStoredActive(true);
    connection->setDefaultTransaction(&stored);
    connection->setStoredConnected(true);
    // loaded() acts only on stored marks: the marked connection connects and the stored-active
    // transaction starts, while the unmarked idle one stays stopped.
    connection->loaded();
    EXPECT_TRUE(connection->connected());
    EXPECT_TRUE(stored.inProgress());
    EXPECT_FALSE(idle.inProgress());
}

// loaded() swallows the connect error and keeps the stored mark, so a later start connects again
// and throws that error.
TEST(Loaded, FailureIsSilentAndKeepsTheMark) {
    dbtest::TempFolder folder;
    auto connection = dbtest::makeConnection(folder.file("missing.fdb"), dbtest::embeddedParams());
    db::Transaction transaction(connection.get());
    transaction.setStoredActive(true);
    connection->setStoredConnected(true);
    connection->loaded();  // no error
    EXPECT_FALSE(connection->connected());
    EXPECT_TRUE(connection->storedConnected());
    // A later start tries the connection again, and raises its error.
    EXPECT_THROW(transaction.start(), db::EIBInterBaseError);
}

TEST(Loaded, NothingWithoutTheStoredFlag) {
    TestDatabase database;
    auto connection = database.connection();
    // Without the stored-connected mark, loaded() leaves the connection closed.
    connection->loaded();
    EXPECT_FALSE(connection->connected());
}

// --- statements and names ---------------------------------------------------

struct QuoteCase {
    std::string name;
    int dialect;
    std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << "'" << c.name << "' in dialect " << c.dialect;
}

class Quote : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, WritesTheName) {
    EXPECT_EQ(db::quoteIdentifier(GetParam().name, GetParam().dialect), GetParam().quoted);
}

// Dialect 3 wraps in double quotes, doubling any inner quote and keeping case and blanks, so A"B
// gives "A""B"; dialect 1 trims and upper-cases without quotes.
INSTANTIATE_TEST_SUITE_P(
    Names, Quote,
    testing::Values(QuoteCase{"TBL_MEMBROS", 3, "\"TBL_MEMBROS\""},
                    QuoteCase{"Mixed", 3, "\"Mixed\""}, QuoteCase{"A\"B", 3, "\"A\"\"B\""},
                    QuoteCase{"\"", 3, "\"\"\"\""}, QuoteCase{" padded ", 3, "\" padded \""},
                    QuoteCase{" tbl_membros ", 1, "TBL_MEMBROS"}, QuoteCase{"Mixed", 1, "MIXED"},
                    // Only ASCII letters change case,
                    // whatever the locale makes of
                    // the other bytes.
                    QuoteCase{"pre\xE7o", 1, "PRE\xE7O"}));

// The SQL-like text is bound as a parameter, so it is stored verbatim and the row survives;
// nothing in it runs as a statement.
TEST(Statement, ParametersAreNeverSqlText) {
    TestDatabase database;
    Session session(database.connection());
    db::Statement insert(*session.connection, session.transaction);
    insert.prepare("insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO) values (?, ?)");
    insert.setInteger(0, 1);
    insert.setBytes(1, "x'); delete from TBL_BIBLIOTECA; --");
    insert.execute();
    EXPECT_EQ(session.scalar("select BIB_LIVRO from TBL_BIBLIOTECA"),
              "x'); delete from TBL_BIBLIOTECA; --");
}

// One row of each column kind: numeric(9,2) -12.05 arrives as integer -1205 with text "-12.05",
// char(5) padded to five, varchar unpadded, and true as integer 1.
TEST(Statement, ValuesOfEveryKind) {
    TestDatabase database(
        {"create table K (S smallint, I integer, L bigint, N numeric(9,2), "
         "F double precision, C char(5), V varchar(5), D date, B boolean)"});
    database.execute(
        {"insert into K values (-3, -70000, 9000000000, -12.05, 0.5, 'ab', 'ab', "
         "'2024-02-29', true)"});
    Session session(database.connection());
    db::Statement s(*session.connection, session.transaction);
    s.prepare("select * from K");
    auto columns = s.columns();
    const db::ColumnKind kinds[] = {
        db::ColumnKind::SmallInt, db::ColumnKind::Integer, db::ColumnKind::LargeInt,
        db::ColumnKind::BCD,      db::ColumnKind::Float,   db::ColumnKind::String,
        db::ColumnKind::String,   db::ColumnKind::Date,    db::ColumnKind::Boolean};
    ASSERT_EQ(columns.size(), std::size(kinds));
    for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i].kind, kinds[i]) << i;
    EXPECT_TRUE(columns[5].fixedChar);
    EXPECT_FALSE(columns[6].fixedChar);
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.value(0).integer, -3);
    EXPECT_EQ(s.value(1).integer, -70000);
    EXPECT_EQ(s.value(2).integer, 9000000000);
    EXPECT_EQ(s.value(3).integer, -1205);
    EXPECT_EQ(s.value(3).bytes, "-12.05");
    EXPECT_EQ(s.value(4).bytes, "0.5");
    EXPECT_EQ(s.value(5).bytes, "ab   ");
    EXPECT_EQ(s.value(6).bytes, "ab");
    EXPECT_EQ(s.value(7).bytes, "2024-02-29");
    EXPECT_EQ(s.value(8).integer, 1);
    // The table holds one row, so the second fetch returns false.
    EXPECT_FALSE(s.fetch());
}

}  // namespace
