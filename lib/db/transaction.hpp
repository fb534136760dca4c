#pragma once
// A transaction on one connection. Unless given parameters it starts with an
// empty parameter block, so the server's defaults apply: read-write,
// snapshot, wait on conflicts.
// Ending it, by whatever way, first closes the datasets and releases the
// statements that work in it.

#include "base/observer_list.hpp"

#include <ibase.h>

#include <string>
#include <vector>

namespace db {

class ClientLibrary;
class Connection;
class SqlDataset;
class Statement;

// Builds a version 3 transaction parameter block from item names, one a
// line, in their order, e.g. {"read", "read_committed", "rec_version",
// "nowait"}. A name is lower-cased and may carry the "isc_tpb_" prefix;
// blank lines are skipped. No lines give an empty block: the server's
// defaults. Fails with EIBClientError for a name that is no item here.
std::string buildTpb(const std::vector<std::string>& lines);

class Transaction {
public:
    explicit Transaction(Connection* defaultDatabase = nullptr);
    // Ends a transaction still in progress by forced commit, silently.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection* defaultDatabase() const noexcept { return database_; }
    void setDefaultDatabase(Connection* database);

    bool inProgress() const noexcept { return handle_ != 0; }
    bool active() const noexcept { return inProgress(); }
    // true starts, false commits.
    void setActive(bool active);

    // Nothing when in progress (no new snapshot). A disconnected database is
    // connected first if it is marked to connect from its stored settings;
    // otherwise fails with "Cannot perform operation -- DB is not open".
    void start();
    // Close the datasets and release the statements first; a failure is
    // raised and leaves the transaction in progress.
    void commit();
    void rollback();
    // The default action, commit, forced: a rejected commit becomes a
    // rollback; either way the transaction has ended and nothing is raised.
    void endByDefaultAction() noexcept;

    // The stored Active flag, acted on by the connection's load step.
    bool storedActive() const noexcept { return storedActive_; }
    void setStoredActive(bool active) noexcept { storedActive_ = active; }

    // Parameter names, one a line (see buildTpb); they apply from the next start.
    const std::vector<std::string>& params() const noexcept { return params_; }
    void setParams(std::vector<std::string> lines);

    // The parameter block, built at the first start after the parameters
    // were set (empty: server defaults).
    const std::string* tpb() const noexcept { return tpbBuilt_ ? &tpb_ : nullptr; }

    isc_tr_handle* handle() noexcept { return &handle_; }

    // Kept by the datasets and statements that work in this transaction,
    // closed and released when it ends.
    void addDataset(SqlDataset* d, base::PassKey<SqlDataset>) { datasets_.add(d); }
    void removeDataset(SqlDataset* d, base::PassKey<SqlDataset>) noexcept { datasets_.remove(d); }
    void addStatement(Statement* s, base::PassKey<Statement>) { statements_.add(s); }
    void removeStatement(Statement* s, base::PassKey<Statement>) noexcept { statements_.remove(s); }
    // The connection is being destroyed.
    void databaseGone(base::PassKey<Connection>) noexcept;

private:
    // commit and rollback: the client's entry point that ends it.
    using EndCall = decltype(&::isc_commit_transaction);
    void end(EndCall ClientLibrary::*call);
    void releaseUsers() noexcept;

    Connection* database_ = nullptr;
    isc_tr_handle handle_ = 0;
    bool storedActive_ = false;
    std::vector<std::string> params_;
    bool tpbBuilt_ = false;
    std::string tpb_;
    base::ObserverList<SqlDataset> datasets_;
    base::ObserverList<Statement> statements_;
};

}  // namespace db
