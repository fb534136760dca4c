// The service manager's notifications: where they go for each form of
// NOTIFY_SOCKET, that nothing goes where a manager cannot be, that a manager
// that does not read never holds the program up, and that the panel's
// promotion tick is the heartbeat.

#include "base/service_notify.hpp"
#include "panel/panel_form.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The socket a service manager binds: a path, or "@name" in the abstract
// namespace. Sending is synchronous, so a message is queued here by the
// time the call that sent it returns.
class FakeManager {
public:
    explicit FakeManager(const std::string& name) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        socklen_t length = offsetof(sockaddr_un, sun_path) + name.size();
        if (name[0] == '@') address.sun_path[0] = '\0';
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~FakeManager() {
        if (fd_ >= 0) ::close(fd_);
    }
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    bool bound() const { return bound_; }

    std::vector<std::string> received() {
        std::vector<std::string> messages;
        char buffer[512];
        for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;)
            messages.emplace_back(buffer, static_cast<std::size_t>(got));
        return messages;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Takes the socket from the environment as main does.
void takeSocket(const std::optional<std::string>& value) {
    if (value)
        ::setenv("NOTIFY_SOCKET", value->c_str(), 1);
    else
        ::unsetenv("NOTIFY_SOCKET");
    base::takeServiceManagerSocket();
}

class ServiceNotify : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    void TearDown() override { takeSocket(std::nullopt); }
    std::string path(const char* name) const { return folder_.filePath(name).toStdString(); }
    // An abstract name of this test's own.
    static std::string abstractName() { return "@painel-notify-test-" + std::to_string(::getpid()); }

    QTemporaryDir folder_;
};

TEST_F(ServiceNotify, MessagesReachAManagerAtAPathOrAnAbstractName) {
    for (const std::string& name : {path("notify"), abstractName()}) {
        SCOPED_TRACE(name);
        FakeManager manager(name);
        ASSERT_TRUE(manager.bound());
        takeSocket(name);
        base::notifyServiceManager("READY=1");
        base::notifyServiceManager("STATUS=two\nWATCHDOG=1");
        EXPECT_EQ(manager.received(), (std::vector<std::string>{"READY=1", "STATUS=two\nWATCHDOG=1"}));
        // Taken: a process the program started would not speak for it.
        EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
    }
}

TEST_F(ServiceNotify, NothingIsSentWithoutAUsableSocketName) {
    // A manager listens at "notify" in the working folder, so a relative
    // name taken at face value would reach it.
    char* previous = ::get_current_dir_name();
    ASSERT_EQ(::chdir(folder_.path().toLocal8Bit().constData()), 0);
    FakeManager manager("notify");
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
        takeSocket(c.value);
        base::notifyServiceManager("READY=1");
        base::serviceHeartbeat();
        EXPECT_TRUE(manager.received().empty());
    }
    ASSERT_EQ(::chdir(previous), 0);
    std::free(previous);
}

TEST_F(ServiceNotify, TheHeartbeatSaysReadyFirstThenWatchdog) {
    FakeManager manager(path("notify"));
    ASSERT_TRUE(manager.bound());
    takeSocket(path("notify"));
    for (int i = 0; i < 3; ++i) base::serviceHeartbeat();
    EXPECT_EQ(manager.received(), (std::vector<std::string>{"READY=1", "WATCHDOG=1", "WATCHDOG=1"}));
    // A socket taken anew is a new start.
    takeSocket(path("notify"));
    base::serviceHeartbeat();
    EXPECT_EQ(manager.received(), std::vector<std::string>{"READY=1"});
}

TEST_F(ServiceNotify, AManagerThatDoesNotReadNeverHoldsTheProgramUp) {
    FakeManager manager(path("notify"));
    ASSERT_TRUE(manager.bound());
    takeSocket(path("notify"));
    // Far more than a socket's queue holds: a sender that waited for room
    // would stop here for good.
    constexpr int kSent = 20000;
    for (int i = 0; i < kSent; ++i) base::serviceHeartbeat();
    const auto queued = manager.received().size();
    EXPECT_GT(queued, 0u);
    EXPECT_LT(queued, static_cast<std::size_t>(kSent)) << "the queue never filled";
}

TEST_F(ServiceNotify, ThePromotionTickIsTheHeartbeat) {
    FakeManager manager(path("notify"));
    ASSERT_TRUE(manager.bound());
    panel::PanelForm form;
    form.promotionTimer()->stop();
    form.listTimer()->stop();
    takeSocket(path("notify"));
    EXPECT_TRUE(manager.received().empty()) << "nothing before the first tick";
    form.stepPromotion();
    form.stepPromotion();
    EXPECT_EQ(manager.received(), (std::vector<std::string>{"READY=1", "WATCHDOG=1"}));
}

}  // namespace
