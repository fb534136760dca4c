#pragma once
// A connection to one Firebird database: its settings, its attachment, the
// transactions that run on it and the datasets that read through it.

#include "base/observer_list.hpp"

#include "db/connection_target.hpp"

#include <ibase.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Catalogue;
class ClientLibrary;
class SqlDataset;
class Transaction;

class Connection {
public:
    static constexpr const char* kDefaultClientLibrary = db::kDefaultClientLibrary;

    // Loads the client library if no connection has loaded it yet; fails
    // with EIBClientError (no such library) or base::EOSError (an entry point
    // missing from it).
    explicit Connection(const std::string& clientLibrary = kDefaultClientLibrary);
    // Set up to open target, not connected yet; fails as above.
    explicit Connection(const ConnectionTarget& target);
    // Disconnects; errors are ignored.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ClientLibrary& client() const noexcept { return *client_; }

    // The database to attach to, handed to the client library unchanged.
    const std::string& databaseName() const noexcept { return databaseName_; }
    void setDatabaseName(std::string name);

    // "name=value" lines that become the connection request.
    const std::vector<std::string>& params() const noexcept { return params_; }
    void setParams(std::vector<std::string> lines);
    // The request as last built; empty before the first connect.
    const std::string& dpb() const noexcept { return dpb_; }

    // The client's SQL dialect; after a connect never above the database's.
    int sqlDialect() const noexcept { return sqlDialect_; }
    void setSqlDialect(int dialect) noexcept { sqlDialect_ = dialect; }
    // The database's own dialect, as read at the last connect (0 before).
    int dbSqlDialect() const noexcept { return dbSqlDialect_; }

    Transaction* defaultTransaction() const noexcept { return defaultTransaction_; }
    void setDefaultTransaction(Transaction* transaction) noexcept;

    bool connected() const noexcept { return handle_ != 0; }
    // The database is on a server ("host:path", "host/port:path"), not
    // opened by an embedded engine: its calls wait on the network.
    bool remote() const;
    // A call of this attachment had no answer in time and the attachment
    // was aborted (see network_wait.hpp); cleared by the next open. Set
    // from the watchdog's thread.
    bool lost() const noexcept { return lost_.load(); }
    void markLost() noexcept { lost_.store(true); }
    // Whether failure, raised by a call of this connection, leaves the
    // attachment of no more use, so that only a fresh connect reads again:
    // the attachment was aborted (lost), or the server says the connection
    // is gone or was never made (isConnectionLoss). The one rule every
    // reader of the database goes by.
    bool lostBy(const std::exception_ptr& failure) const noexcept;
    void setConnected(bool connected);
    // Attaches; nothing when connected. Fails with "Database name is missing",
    // a DPB error, or the server's error, leaving the connection disconnected.
    void open();
    // Ends every transaction in progress by a forced commit (its datasets
    // closed first), closes the remaining datasets, then detaches. A detach
    // the server rejects is raised and leaves the connection connected.
    void close();
    // Closes an attachment known to be gone, errors ignored. Over a broken
    // wire the first detach fails on the wire itself and the next one lets
    // the attachment go, so it tries twice; a connection it cannot let go
    // stays connected.
    void letGo() noexcept;
    // One round trip to the server (nothing for an embedded database):
    // raises the client's error when the attachment is lost or does not
    // answer within its deadline, which then loses it.
    void ping();
    // Creates the database file named by databaseName with the request built
    // from params (which may give page_size and sql_dialect); leaves the
    // connection attached to it.
    void create();

    // The stored Connected flag. While it is set the connection counts as
    // "to connect from its stored settings": a transaction started while it
    // is disconnected connects it first.
    bool storedConnected() const noexcept { return storedConnected_; }
    void setStoredConnected(bool connected) noexcept { storedConnected_ = connected; }
    // The load-completion step: with the stored flag set, connects and starts
    // each transaction whose stored Active flag is set, then the default
    // transaction likewise. Every error is dropped; the stored flag stays.
    void loaded() noexcept;

    // The connection's private transaction (server defaults), ended with the
    // others at a disconnect. Tables read the catalogue in their own
    // transaction, which sees the database as their rows do, so nothing
    // here starts it.
    Transaction& internalTransaction() noexcept { return *internal_; }

    // What the catalogue says about tables, as read for the tables' opens.
    Catalogue& catalogue() noexcept { return *catalogue_; }

    const std::vector<Transaction*>& transactions() const noexcept { return transactions_.items(); }
    const std::vector<SqlDataset*>& datasets() const noexcept { return datasets_.items(); }
    // Kept by the transactions and datasets as they take this connection
    // and let it go.
    void addTransaction(Transaction* t, base::PassKey<Transaction>) { transactions_.add(t); }
    // Also forgets what the catalogue read in it, and unsets it as the default.
    void removeTransaction(Transaction* t, base::PassKey<Transaction>) noexcept;
    void addDataset(SqlDataset* d, base::PassKey<SqlDataset>) { datasets_.add(d); }
    void removeDataset(SqlDataset* d, base::PassKey<SqlDataset>) noexcept { datasets_.remove(d); }

    isc_db_handle* handle() noexcept { return &handle_; }

private:
    // open and create: the attach itself is call(status).
    template <typename Call>
    void attach(Call call);
    void buildRequest();
    void readDialect();

    ClientLibrary* client_;
    std::string databaseName_;
    std::vector<std::string> params_;
    std::string dpb_;
    bool dpbCurrent_ = false;
    int sqlDialect_ = 3;
    int dbSqlDialect_ = 0;
    bool storedConnected_ = false;
    isc_db_handle handle_ = 0;
    std::atomic<bool> lost_{false};
    Transaction* defaultTransaction_ = nullptr;
    base::ObserverList<Transaction> transactions_;
    base::ObserverList<SqlDataset> datasets_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<Transaction> internal_;  // last: it unregisters from the lists above
};

}  // namespace db
