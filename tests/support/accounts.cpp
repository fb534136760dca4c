/*
 * Switches the process's effective identity to the given account and back: the constructor saves
 * and drops the supplementary groups, then sets group before user, and the destructor restores
 * them in reverse order.
 */
#include "support/accounts.hpp"

#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace painel_test {

AsAccount::AsAccount(uid_t uid, gid_t gid) {
    const int count = ::getgroups(0, nullptr);
    groups_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0) groups_.resize(static_cast<std::size_t>(::getgroups(count, groups_.data())));
    EXPECT_EQ(::setgroups(0, nullptr), 0);
    EXPECT_EQ(::setegid(gid), 0);
    EXPECT_EQ(::seteuid(uid), 0);
}

AsAccount::~AsAccount() {
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
    EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
}

}  // namespace painel_test
