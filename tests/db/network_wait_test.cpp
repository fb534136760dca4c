// Waits on a server that falls silent (a relay that stops passing bytes, as
// a pulled cable or a stopped server looks to the client) end with the
// client library's network error instead of lasting as long as TCP does,
// and a stop ends them at once.

#include "db/fixture.hpp"
#include "support/silent_relay.hpp"
#include "tools/painel_db/schema.hpp"

#include "db/errors.hpp"
#include "db/network_wait.hpp"
#include "db/server_watch.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The tests' server database, reached through a relay of the test's own.
class SilentServer : public ::testing::Test {
protected:
    void SetUp() override {
        DBTEST_REQUIRE_SERVER(server);
        server_ = server;
        file_ = "silent-" + std::to_string(::getpid()) + "-" + std::to_string(++made_) + ".fdb";
        auto c = dbtest::makeConnection(server.databaseName(file_), server.params());
        paineldb::createDatabase(*c, 3);
        c->close();
        relay_ = std::make_unique<painel_test::SilentRelay>(server.host, server.port);
    }

    std::unique_ptr<db::Connection> throughRelay() const {
        return dbtest::makeConnection(server_.host + "/" + std::to_string(relay_->port()) + ":" +
                                          server_.folder + "/" + file_,
                                      server_.params());
    }

    // The failure a call raised, or "" when it worked.
    template <typename Call>
    static std::string failureOf(Call call, std::intptr_t* code = nullptr) {
        try {
            call();
        } catch (const db::EIBInterBaseError& e) {
            if (code) *code = e.iscCode();
            return e.what();
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
        return {};
    }

    dbtest::TestServer server_;
    std::string file_;
    std::unique_ptr<painel_test::SilentRelay> relay_;
    static inline int made_ = 0;
};

TEST_F(SilentServer, AConnectThatIsNeverAnsweredFailsWithTheClientsNetworkError) {
    relay_->silence();
    auto connection = throughRelay();
    std::intptr_t code = 0;
    const std::string failure = failureOf([&] { connection->open(); }, &code);
    ASSERT_FALSE(failure.empty()) << "the connect was answered";
    EXPECT_TRUE(db::isNetworkFailure(code)) << failure;
    EXPECT_FALSE(connection->connected());

    relay_->speak();
    EXPECT_EQ(failureOf([&] { connection->open(); }), "") << "the next connect is a fresh one";
}

TEST_F(SilentServer, ACallThatIsNeverAnsweredEndsTheAttachmentAndTheNextConnectWorks) {
    auto connection = throughRelay();
    connection->open();
    ASSERT_EQ(dbtest::readRows(*connection, "select 1 from RDB$DATABASE").size(), 1u);

    relay_->silence();
    std::intptr_t code = 0;
    const std::string failure =
        failureOf([&] { dbtest::readRows(*connection, "select 2 from RDB$DATABASE"); }, &code);
    ASSERT_FALSE(failure.empty()) << "the call was answered";
    EXPECT_TRUE(db::isNetworkFailure(code)) << failure;
    EXPECT_TRUE(connection->lost());
    // Nothing of the aborted attachment waits on the network any more.
    EXPECT_EQ(failureOf([&] { connection->close(); }), "");
    EXPECT_FALSE(connection->connected());

    relay_->speak();
    connection->open();
    EXPECT_FALSE(connection->lost());
    EXPECT_EQ(dbtest::readRows(*connection, "select 3 from RDB$DATABASE")[0][0], "3");
}

// Three threads of the panel connect to the same server (the data module,
// the server watch, the live ticket reader): a connect that outlives its
// deadline must end only itself, never another thread's attachment that
// merely has nothing to say.
TEST_F(SilentServer, AConnectsDeadlineEndsOnlyItsOwnConnect) {
    relay_->silence();
    std::string silentFailure;
    Clock::duration silentTook{};
    std::thread connecting([&] {
        std::vector<std::string> params = server_.params();
        // The client's own connect timeout, longer than the test: only the
        // deadline can end this connect.
        params.push_back("connect_timeout=60");
        auto silent = dbtest::makeConnection(server_.host + "/" + std::to_string(relay_->port()) +
                                                 ":" + server_.folder + "/" + file_,
                                             params);
        const auto start = Clock::now();
        silentFailure = failureOf([&] { silent->open(); });
        silentTook = Clock::now() - start;
    });
    // Attached once the silent connect is under way, as the module's refresh
    // may be while the live reader's connect waits, and then left idle for
    // longer than that connect's deadline.
    for (int i = 0; i < 200 && relay_->accepted() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(relay_->accepted(), 1) << "the silent connect never reached the relay";
    auto healthy = dbtest::makeConnection(server_.databaseName(file_), server_.params());
    healthy->open();
    ASSERT_EQ(dbtest::readRows(*healthy, "select 1 from RDB$DATABASE").size(), 1u);
    connecting.join();
    EXPECT_FALSE(silentFailure.empty()) << "the silent connect was answered";
    EXPECT_LT(silentTook, 2 * db::kNetworkWaitLimit) << "the deadline did not end it";
    // Idle past the deadline, plus a margin for a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(failureOf([&] { rows = dbtest::readRows(*healthy, "select 2 from RDB$DATABASE"); }),
              "")
        << "the other thread's idle attachment was cut";
    EXPECT_FALSE(healthy->lost());
    relay_->speak();
}

TEST_F(SilentServer, AWatchFindsTheServerGoneAndBackByItself) {
    db::ServerWatch watch(
        {server_.host + "/" + std::to_string(relay_->port()) + ":" + server_.folder + "/" + file_,
         server_.params()});
    auto waitUntil = [&](bool reachable) {
        const auto deadline = Clock::now() + 6 * db::kNetworkWaitLimit;
        while (watch.reachable() != reachable && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return watch.reachable() == reachable;
    };
    EXPECT_TRUE(watch.reachable());
    EXPECT_FALSE(watch.failure());

    relay_->silence();
    ASSERT_TRUE(waitUntil(false));
    std::intptr_t code = 0;
    const std::string failure = failureOf([&] { std::rethrow_exception(watch.failure()); }, &code);
    EXPECT_TRUE(db::isNetworkFailure(code)) << failure;
    // The first word on it stands while the server stays away.
    std::this_thread::sleep_for(2 * db::ServerWatch::kInterval);
    EXPECT_EQ(failureOf([&] { std::rethrow_exception(watch.failure()); }), failure);

    relay_->speak();
    EXPECT_TRUE(waitUntil(true));

    // A caller's word counts at once, until the watch asks again itself.
    watch.unreachable(std::make_exception_ptr(db::EIBClientError("gone")));
    EXPECT_FALSE(watch.reachable());
    EXPECT_TRUE(waitUntil(true));
}

// A stop is for the whole process: it runs in a child of its own.
TEST_F(SilentServer, AStopEndsAWaitInProgressWellBeforeItsDeadline) {
    // The child runs the test afresh: a forked one would lack the threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto connection = throughRelay();
    connection->open();
    ASSERT_EQ(dbtest::readRows(*connection, "select 1 from RDB$DATABASE").size(), 1u);
    relay_->silence();
    EXPECT_EXIT(
        {
            std::thread stop([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                db::abandonNetworkWaits();
            });
            const auto start = Clock::now();
            const std::string failure =
                failureOf([&] { dbtest::readRows(*connection, "select 2 from RDB$DATABASE"); });
            const auto waited = Clock::now() - start;
            stop.join();
            // Later calls get no longer than the stop's moment either.
            const auto closeStart = Clock::now();
            failureOf([&] { connection->close(); });
            const auto closing = Clock::now() - closeStart;
            std::_Exit(!failure.empty() && waited < db::kNetworkWaitLimit &&
                               closing < db::kNetworkWaitLimit
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
    relay_->speak();
}

}  // namespace
