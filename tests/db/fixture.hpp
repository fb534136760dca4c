#pragma once
// Databases for tests: temporary embedded database files built with the
// panel's schema (or any DDL), helpers to change and read them through
// connections of their own, and access to the loopback test server.
// Linking this sets FIREBIRD_LOCK (unless set) to a lock folder of the test
// process's own.

#include "db/connection.hpp"
#include "support/files.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbtest {

// A folder of the test's own, removed at the end (tests/support).
using painel_test::TempFolder;

// The request lines for an embedded database: a user name, no password.
std::vector<std::string> embeddedParams();

// A connection to path with params, not yet connected.
std::unique_ptr<db::Connection> makeConnection(const std::string& path,
                                               const std::vector<std::string>& params);

class TestDatabase {
public:
    // A new embedded database in a temporary folder, with the panel's three
    // tables and indexes, or with the given DDL (each statement committed
    // on its own) in the given dialect.
    TestDatabase();
    explicit TestDatabase(const std::vector<std::string>& ddl, int dialect = 3);
    ~TestDatabase();

    const std::string& path() const noexcept { return path_; }
    const TempFolder& folder() const noexcept { return folder_; }

    // A connection with embeddedParams(), not yet connected.
    std::unique_ptr<db::Connection> connection() const;
    // Runs the statements in one transaction on a connection of their own
    // and commits: what another program changing the database does.
    void execute(const std::vector<std::string>& statements) const;
    // The rows of a select, read on a connection of its own (a fresh
    // snapshot); each value as its text, integers in decimal, null as "<null>".
    std::vector<std::vector<std::string>> rows(const std::string& select) const;

private:
    TempFolder folder_;
    std::string path_;
};

// The rows of a select through an existing connection, in a transaction of
// its own.
std::vector<std::vector<std::string>> readRows(db::Connection& connection,
                                               const std::string& select);

// The tests' own loopback Firebird server, as ./run-tests describes it in
// the environment (tools/test-firebird-server.sh starts it).
struct TestServer {
    std::string host;      // PAINEL_TEST_SERVER_HOST, default 127.0.0.1
    int port = 0;          // PAINEL_TEST_SERVER_PORT
    std::string user;      // PAINEL_TEST_SERVER_USER, default SYSDBA
    std::string password;  // PAINEL_TEST_SERVER_PASSWORD
    std::string folder;    // PAINEL_TEST_SERVER_DIR, where the server makes databases
    std::vector<std::string> params() const;
    // Whether something accepts connections on host and port.
    bool answers() const;
    // The connection string of a database file in folder.
    std::string databaseName(const std::string& file) const;
};

// The server when the environment names it and it listens; otherwise
// nullopt with the reason.
std::optional<TestServer> testServer(std::string& whyNot);
// Set in CI: a missing server fails the tests that need it instead of
// skipping them.
bool serverRequired();

}  // namespace dbtest

// Declares `server` (a dbtest::TestServer) or ends the test: skipped, or
// failed when PAINEL_REQUIRE_SERVER is set.
#define DBTEST_REQUIRE_SERVER(server)                                                \
    std::string server##WhyNot;                                                      \
    auto server##Found = ::dbtest::testServer(server##WhyNot);                       \
    if (!server##Found) {                                                            \
        if (::dbtest::serverRequired()) FAIL() << "test server: " << server##WhyNot; \
        GTEST_SKIP() << "test server: " << server##WhyNot;                           \
    }                                                                                \
    const ::dbtest::TestServer& server = *server##Found
