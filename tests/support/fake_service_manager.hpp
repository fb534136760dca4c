#pragma once
// A stand-in for the service manager's notification socket, and taking its
// name from the environment as main does.

#include <optional>
#include <string>
#include <vector>

namespace painel_test {

// The socket a service manager binds: a path, or "@name" in the abstract
// namespace. Sending is synchronous, so a message is queued here by the
// time the call that sent it returns.
class FakeServiceManager {
public:
    explicit FakeServiceManager(const std::string& name);
    ~FakeServiceManager();
    FakeServiceManager(const FakeServiceManager&) = delete;
    FakeServiceManager& operator=(const FakeServiceManager&) = delete;

    bool bound() const { return bound_; }
    // The messages queued since the last call, oldest first.
    std::vector<std::string> received();

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Sets NOTIFY_SOCKET to value (unsets it for none), then has the program
// take it as main does.
void takeNotifySocket(const std::optional<std::string>& value);

}  // namespace painel_test
