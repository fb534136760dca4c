#pragma once
// A dataset whose rows come from an SQL select on a connection, inside a
// transaction: what tables and queries share. Opening connects and starts
// the transaction when needed; the end of the transaction closes it.

#include "base/observer_list.hpp"
#include "db/dataset.hpp"
#include "db/statement.hpp"

#include <memory>
#include <string>

namespace db {

class Connection;
class Transaction;

class SqlDataset : public Dataset {
public:
    explicit SqlDataset(std::string name);
    ~SqlDataset() override;

    Connection* database() const noexcept { return database_; }
    void setDatabase(Connection* database);
    // The transaction the dataset reads in; unset means the database's
    // default transaction.
    Transaction* transaction() const noexcept { return transaction_; }
    void setTransaction(Transaction* transaction);

    // The connection, or a transaction of this dataset's, is being destroyed.
    void databaseGone(base::PassKey<Connection>) noexcept;
    void transactionGone(Transaction* transaction, base::PassKey<Transaction>) noexcept;

protected:
    // Connects the database and starts the transaction if needed; returns
    // the transaction in use.
    Transaction& activateConnection();
    // The statement that delivers the rows; kept while the database and
    // transaction stay the same, released (not destroyed) when the
    // transaction ends.
    Statement& cursorStatement();
    // Runs the prepared cursor statement. The column named
    // kRowKeyColumn, if selected, is taken as the row key and left out of
    // the returned list.
    std::vector<Column> startCursor();
    bool cursorPrepared() const noexcept { return cursor_ && cursor_->prepared(); }
    void releaseCursor() noexcept {
        if (cursor_) cursor_->release();
    }

    bool fetchRecord(Record& out) override;
    bool fetchRow(RowCache& rows) override;
    void closeCursor() noexcept override;
    // The transaction set, or the database's default transaction.
    Transaction* effectiveTransaction() const;

    // The alias under which a table selects the row key.
    static constexpr const char* kRowKeyColumn = "IBX_INTERNAL_DBKEY";

private:
    void enlist(Transaction* transaction);
    void delist() noexcept;

    Connection* database_ = nullptr;
    Transaction* transaction_ = nullptr;
    Transaction* enlisted_ = nullptr;  // the transaction whose list holds this dataset
    std::unique_ptr<Statement> cursor_;
    int keyColumn_ = -1;
    std::string scratch_;  // text of the value being cached
};

}  // namespace db
