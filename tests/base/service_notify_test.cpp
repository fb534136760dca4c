// The service manager's notifications: where they go for each form of
// NOTIFY_SOCKET, that nothing goes where a manager cannot be, that a manager
// that does not read never holds the program up.

#include "base/service_notify.hpp"
#include "support/fake_service_manager.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using painel_test::FakeServiceManager;
using painel_test::takeNotifySocket;

class ServiceNotify : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    void TearDown() override { takeNotifySocket(std::nullopt); }
    std::string path(const char* name) const { return folder_.filePath(name).toStdString(); }
    // An abstract name of this test's own.
    static std::string abstractName() {
        return "@painel-notify-test-" + std::to_string(::getpid());
    }

    QTemporaryDir folder_;
};

TEST_F(ServiceNotify, MessagesReachAManagerAtAPathOrAnAbstractName) {
    for (const std::string& name : {path("notify"), abstractName()}) {
        SCOPED_TRACE(name);
        FakeServiceManager manager(name);
        ASSERT_TRUE(manager.bound());
        takeNotifySocket(name);
        base::notifyServiceManager("READY=1");
        base::notifyServiceManager("STATUS=two\nWATCHDOG=1");
        EXPECT_EQ(manager.received(),
                  (std::vector<std::string>{"READY=1", "STATUS=two\nWATCHDOG=1"}));
        // Taken: a process the program started would not speak for it.
        EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
    }
}

TEST_F(ServiceNotify, NothingIsSentWithoutAUsableSocketName) {
    // A manager listens at "notify" in the working folder, so a relative
    // name taken at face value would reach it.
    char* previous = ::get_current_dir_name();
    ASSERT_EQ(::chdir(folder_.path().toLocal8Bit().constData()), 0);
    FakeServiceManager manager("notify");
    ASSERT_TRUE(manager.bound());
    struct Case {
        const char* label;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"not set", std::nullopt},
        {"empty", std::string()},
        {"relative path", std::string("notify")},
        {"bare @", std::string("@")},
        {"longer than a socket address", "/" + std::string(200, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        takeNotifySocket(c.value);
        base::notifyServiceManager("READY=1");
        base::serviceHeartbeat();
        EXPECT_TRUE(manager.received().empty());
    }
    ASSERT_EQ(::chdir(previous), 0);
    std::free(previous);
}

TEST_F(ServiceNotify, TheHeartbeatSaysReadyFirstThenWatchdog) {
    FakeServiceManager manager(path("notify"));
    ASSERT_TRUE(manager.bound());
    takeNotifySocket(path("notify"));
    for (int i = 0; i < 3; ++i) base::serviceHeartbeat();
    EXPECT_EQ(manager.received(),
              (std::vector<std::string>{"READY=1", "WATCHDOG=1", "WATCHDOG=1"}));
    // A socket taken anew is a new start.
    takeNotifySocket(path("notify"));
    base::serviceHeartbeat();
    EXPECT_EQ(manager.received(), std::vector<std::string>{"READY=1"});
}

TEST_F(ServiceNotify, AManagerThatDoesNotReadNeverHoldsTheProgramUp) {
    FakeServiceManager manager(path("notify"));
    ASSERT_TRUE(manager.bound());
    takeNotifySocket(path("notify"));
    // Far more than a socket's queue holds: a sender that waited for room
    // would stop here for good.
    constexpr int kSent = 20000;
    for (int i = 0; i < kSent; ++i) base::serviceHeartbeat();
    const auto queued = manager.received().size();
    EXPECT_GT(queued, 0u);
    EXPECT_LT(queued, static_cast<std::size_t>(kSent)) << "the queue never filled";
}

}  // namespace
