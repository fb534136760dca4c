#pragma once
// The objects an owner keeps track of and tells of its changes (a data
// source's controls, a connection's transactions, a transaction's
// statements): each one once, by pointer, in the order it joined; the owner
// does not own them. They may join or leave while they are being told: one
// that left is not told any more, one that joined is told from the next
// change on.
//
// PassKey<T> is how an owner lets only T join and leave: the methods that
// take one are public, but only T can make the key.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace base {

template <typename Observer>
class ObserverList {
public:
    // Nothing if it is there already.
    void add(Observer* observer) {
        if (!contains(observer)) observers_.push_back(observer);
    }
    void remove(Observer* observer) noexcept { std::erase(observers_, observer); }
    bool contains(const Observer* observer) const noexcept {
        return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
    }

    // Calls tell(observer) for each observer there now that is still there
    // when its turn comes.
    template <typename Tell>
    void notify(Tell&& tell) const {
        const std::vector<Observer*> present = observers_;
        for (Observer* observer : present)
            if (contains(observer)) tell(*observer);
    }

    // For reading; not to be held across a notification.
    const std::vector<Observer*>& items() const noexcept { return observers_; }
    bool empty() const noexcept { return observers_.empty(); }
    std::size_t size() const noexcept { return observers_.size(); }

private:
    std::vector<Observer*> observers_;
};

template <typename T>
class PassKey {
    friend T;
    PassKey() {}
};

}  // namespace base
