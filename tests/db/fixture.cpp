/*
 * Shared test support for the database tests: a process-wide object prepares the embedded engine
 * before any test runs, using a lock folder of its own unless one is already set in the
 * environment. TestDatabase creates a database in its own folder, applies a schema's DDL and hands
 * out fresh unopened connections to it. readRows runs a select in its own transaction and returns
 * every value as text. testServer reads the external server's settings from the environment and
 * returns it only if every check passes, with the first failing reason in whyNot.
 */
#include "db/fixture.hpp"

#include "db/embedded_engine.hpp"

#include "tools/painel_db/schema.hpp"

#include "db/statement.hpp"
#include "db/transaction.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dbtest {

namespace {

// Each test process gets a lock folder of its own (passed on to the
// processes it starts), so a panel or another test run on this machine
// that holds the user's shared lock folder cannot stall these tests.
// The engine is then prepared as the programs prepare it, so processes the
// tests start share databases the way the panel and painel-db do.
struct PrivateLockFolder {
    // Stays empty when FIREBIRD_LOCK is already set; then the inherited folder is used and nothing
    // is created.
    std::unique_ptr<TempFolder> folder;
    PrivateLockFolder() {
        if (!std::getenv("FIREBIRD_LOCK")) {
            folder = std::make_unique<TempFolder>();
            ::setenv("FIREBIRD_LOCK", folder->path().c_str(), 1);
        }
        // The engine is given a database path inside the private folder, or a bare file name when
        // the lock folder came from the environment.
        db::prepareEmbeddedEngine(folder ? folder->file("any.fdb") : std::string("any.fdb"));
    }
};
// A namespace-scope object, so its constructor runs during static initialisation, before main and
// any test.
const PrivateLockFolder privateLockFolder;

}  // namespace

// The embedded engine is reached with a user name alone; no password is sent.
std::vector<std::string> embeddedParams() { return {"user_name=SYSDBA"}; }

// The connection is only configured, not opened; readRows opens it before use.
std::unique_ptr<db::Connection> makeConnection(const std::string& path,
                                               const std::vector<std::string>& params) {
    auto connection = std::make_unique<db::Connection>();
    connection->setDatabaseName(path);
    connection->setParams(params);
    return connection;
}

TestDatabase::TestDatabase() : TestDatabase(paineldb::panelSchema()) {}

// The database is created at the given dialect, each DDL statement is applied, and the connection
// is closed so later connections start fresh.
TestDatabase::TestDatabase(const std::vector<std::string>& ddl, int dialect)
    : path_(folder_.file("test.fdb")) {
    auto c = connection();
    paineldb::createDatabase(*c, dialect);
    paineldb::executeEach(*c, ddl);
    c->close();
}

TestDatabase::~TestDatabase() = default;

// Every call returns a new connection, so callers own and close their own.
std::unique_ptr<db::Connection> TestDatabase::connection() const {
    return makeConnection(path_, embeddedParams());
}

void TestDatabase::execute(const std::vector<std::string>& statements) const {
    auto c = connection();
    paineldb::executeAll(*c, statements);
    c->close();
}

// The statement lives in an inner scope, so it is destroyed before the transaction commits. A null
// value becomes the text <null>; any other value is converted using its column's kind.
std::vector<std::vector<std::string>> readRows(db::Connection& connection,
                                               const std::string& select) {
    connection.open();
    db::Transaction transaction(&connection);
    transaction.start();
    std::vector<std::vector<std::string>> rows;
    {
        db::Statement statement(connection, transaction);
        statement.prepare(select);
        statement.execute();
        auto columns = statement.columns();
        while (statement.fetch()) {
            std::vector<std::string> row;
            for (int i = 0; i < statement.columnCount(); ++i) {
                db::Value v = statement.value(i);
                row.push_back(v.null ? "<null>"
                                     : db::valueText(v, columns[static_cast<std::size_t>(i)].kind));
            }
            rows.push_back(std::move(row));
        }
    }
    transaction.commit();
    return rows;
}

std::vector<std::vector<std::string>> TestDatabase::rows(const std::string& select) const {
    auto c = connection();
    auto result = readRows(*c, select);
    c->close();
    return result;
}

std::vector<std::string> TestServer::params() const {
    return {"user_name=" + user, "password=" + password};
}

std::string TestServer::databaseName(const std::string& file) const {
    return host + "/" + std::to_string(port) + ":" + folder + "/" + file;
}

namespace {

// An empty variable counts as unset and yields the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Only a numeric IPv4 address is accepted; a host name fails inet_pton and gives false without
// connecting. The socket is closed either way.
bool listening(const std::string& host, int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
              ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// A TCP port number, or 0.
int portNumber(const std::string& text) {
    int port = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, port);
    return ec == std::errc() && stop == end && port > 0 && port <= 65535 ? port : 0;
}

}  // namespace

bool TestServer::answers() const { return listening(host, port); }

// The checks run in order, port, listener, password, folder, and the first failure sets whyNot and
// returns nothing; the port is checked first so no connection is tried without one.
std::optional<TestServer> testServer(std::string& whyNot) {
    TestServer server;
    server.host = envOr("PAINEL_TEST_SERVER_HOST", "127.0.0.1");
    server.port = portNumber(envOr("PAINEL_TEST_SERVER_PORT", ""));
    server.user = envOr("PAINEL_TEST_SERVER_USER", "SYSDBA");
    server.password = envOr("PAINEL_TEST_SERVER_PASSWORD", "");
    server.folder = envOr("PAINEL_TEST_SERVER_DIR", "");
    if (server.port == 0) {
        whyNot = "no port in PAINEL_TEST_SERVER_PORT (./run-tests starts the tests' own server)";
        return std::nullopt;
    }
    if (!server.answers()) {
        whyNot = "nothing listens on " + server.host + ":" + std::to_string(server.port) +
                 " (tools/test-firebird-server.sh)";
        return std::nullopt;
    }
    if (server.password.empty()) {
        whyNot = "no SYSDBA password (PAINEL_TEST_SERVER_PASSWORD)";
        return std::nullopt;
    }
    std::error_code ec;
    if (server.folder.empty() || !fs::is_directory(server.folder, ec)) {
        whyNot =
            "no folder '" + server.folder + "' for the server's databases (PAINEL_TEST_SERVER_DIR)";
        return std::nullopt;
    }
    return server;
}

// Any non-empty value counts as set.
bool serverRequired() {
    const char* v = std::getenv("PAINEL_REQUIRE_SERVER");
    return v && *v;
}

}  // namespace dbtest
