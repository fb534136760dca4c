// The connection and transaction when the client reports trouble that a
// real server gives only rarely: a rejected commit, a rejected detach, no
// dialect reported. The scripted client library plays the server.

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/transaction.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Mirrors the struct defined in the scripted client library. The test reads and writes it through
// the pointer from dlsym, so field order and types must match exactly.
extern "C" struct ScriptedClient {
    int failCommit;
    int failDetach;
    int reportDialect;
    int commits, rollbacks, detaches;
};

namespace {

class Scripted : public testing::Test {
protected:
    // Points at the library's global, which every test in the process shares. SetUp resets it each
    // time.
    ScriptedClient* script = nullptr;
    std::unique_ptr<db::Connection> connection;

    void SetUp() override {
        // The connection is given the scripted library's path, a build macro, as its client
        // library.
        connection = std::make_unique<db::Connection>(PAINEL_SCRIPTED_CLIENT);
        connection->setDatabaseName("scripted.fdb");
        // The library is loaded already; this only finds its script.
        void* handle = ::dlopen(PAINEL_SCRIPTED_CLIENT, RTLD_NOW | RTLD_NOLOAD);
        // With RTLD_NOLOAD a handle comes back only if the library is already in the process. A
        // null here means the connection did not load it.
        ASSERT_NE(handle, nullptr);
        // Finds the library's exported global by name. It is then reset to no failures, dialect 3
        // and zero counters, because earlier tests leave their flags and counts behind.
        script = static_cast<ScriptedClient*>(::dlsym(handle, "scripted_client"));
        ASSERT_NE(script, nullptr);
        *script = ScriptedClient{0, 0, 3, 0, 0, 0};
    }
    void TearDown() override {
        // Clears a pending detach failure so the connection's destruction after the test can
        // detach.
        if (script) script->failDetach = 0;
    }
};

TEST_F(Scripted, RejectedCommitAtDisconnectRollsBackSilently) {
    db::Transaction transaction(connection.get());
    connection->open();
    transaction.start();
    // Armed after start, so only the commit attempted while closing fails.
    script->failCommit = 1;
    EXPECT_NO_THROW(connection->close());
    EXPECT_FALSE(transaction.inProgress());
    // Exactly one commit attempt, then one rollback after it failed; close itself threw nothing.
    EXPECT_EQ(script->commits, 1);
    EXPECT_EQ(script->rollbacks, 1);
    EXPECT_FALSE(connection->connected());
}

TEST_F(Scripted, RejectedCommitAtDestructionIsIgnored) {
    connection->open();
    {
        db::Transaction transaction(connection.get());
        transaction.start();
        // Armed inside the scope, so the transaction's destructor is the one that meets the
        // failing commit.
        script->failCommit = 1;
    }
    EXPECT_EQ(script->commits, 1);
    EXPECT_EQ(script->rollbacks, 1);
}

TEST_F(Scripted, ExplicitCommitFailureIsRaised) {
    db::Transaction transaction(connection.get());
    connection->open();
    transaction.start();
    script->failCommit = 1;
    // An explicit commit reports the failure and leaves the transaction running.
    EXPECT_THROW(transaction.commit(), db::EIBInterBaseError);
    EXPECT_TRUE(transaction.inProgress());
    // Cleared so the still-running transaction can be ended when the connection is destroyed.
    script->failCommit = 0;
}

TEST_F(Scripted, RejectedDetachIsRaisedAndLeavesTheConnection) {
    db::Transaction transaction(connection.get());
    connection->open();
    transaction.start();
    script->failDetach = 1;
    try {
        connection->close();
        FAIL() << "detach failure not raised";
    } catch (const db::EIBInterBaseError& e) {
        // The SQL code's message, then each status line; no final full stop.
        EXPECT_EQ(e.message(), "Scripted SQL message\r\nfirst status line\r\nsecond status line");
        // The scripted isc_sqlcode gives -902 for any failing vector. The ISC code is the first
        // code in the vector that the scripted fail() writes.
        EXPECT_EQ(e.sqlCode(), -902);
        EXPECT_EQ(e.iscCode(), isc_network_error);
    }
    // The detach failed, so the connection stays attached and the second close below succeeds.
    EXPECT_TRUE(connection->connected());
    EXPECT_FALSE(transaction.inProgress()) << "transactions end before the detach";
    script->failDetach = 0;
    connection->close();
    EXPECT_FALSE(connection->connected());
}

TEST_F(Scripted, DestructionIgnoresARejectedDetach) {
    connection->open();
    script->failDetach = 1;
    // Resetting the pointer runs the destructor, which makes one detach attempt and swallows its
    // failure.
    EXPECT_NO_THROW(connection.reset());
    EXPECT_EQ(script->detaches, 1);
}

TEST_F(Scripted, NoDialectReportedCountsAsOne) {
    // With 0 the scripted isc_database_info returns only the end marker, with no dialect item.
    script->reportDialect = 0;
    connection->open();
    EXPECT_EQ(connection->dbSqlDialect(), 1);
    EXPECT_EQ(connection->sqlDialect(), 1);
}

TEST_F(Scripted, HigherDatabaseDialectLeavesTheClientDialect) {
    // A client dialect of 1, below the database's 3, is kept as set.
    connection->setSqlDialect(1);
    connection->open();
    EXPECT_EQ(connection->dbSqlDialect(), 3);
    EXPECT_EQ(connection->sqlDialect(), 1);
}

}  // namespace
