#pragma once
// Another account for a while, for tests run as root that check what an
// account sees of files and folders: effective user and group set, the
// supplementary groups dropped (root's group would grant what the account
// lacks), all undone at the end. Numeric ids need no entry in the system's
// account list.

#include <sys/types.h>

#include <vector>

namespace painel_test {

class AsAccount {
public:
    AsAccount(uid_t uid, gid_t gid);
    ~AsAccount();
    AsAccount(const AsAccount&) = delete;
    AsAccount& operator=(const AsAccount&) = delete;

private:
    std::vector<gid_t> groups_;
};

}  // namespace painel_test
