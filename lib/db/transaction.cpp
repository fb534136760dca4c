#include "db/transaction.hpp"

#include "db/client_library.hpp"
#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/sql_dataset.hpp"
#include "db/statement.hpp"
#include "db/status.hpp"

#include <algorithm>

namespace db {

namespace {

// A transaction existence block: one database and its parameter block. The
// length is declared long, as the interface's C layout was first given; the
// client reads a zero either way.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    long tpbLength;
    const char* tpb;
};

}  // namespace

Transaction::Transaction(Connection* defaultDatabase) { setDefaultDatabase(defaultDatabase); }

Transaction::~Transaction() {
    endByDefaultAction();
    releaseUsers();
    for (SqlDataset* d : std::vector(datasets_)) d->transactionGone(this);
    if (database_) database_->removeTransaction(this);
}

void Transaction::setDefaultDatabase(Connection* database) {
    if (database == database_) return;
    if (inProgress()) throw EIBClientError("Cannot change the database of an active transaction");
    if (database_) database_->removeTransaction(this);
    database_ = database;
    if (database_) database_->addTransaction(this);
}

void Transaction::databaseGone() noexcept {
    handle_ = 0;
    database_ = nullptr;
}

void Transaction::setActive(bool active) {
    if (active)
        start();
    else if (inProgress())
        commit();
}

void Transaction::start() {
    if (inProgress()) return;
    if (!database_) throw EIBClientError("No databases in list");
    if (!database_->connected()) {
        if (!database_->storedConnected())
            throw EIBClientError("Cannot perform operation -- DB is not open");
        database_->open();
    }
    if (!tpbBuilt_) {
        // No parameters: the server's defaults (read-write, snapshot, wait).
        tpb_.clear();
        tpbBuilt_ = true;
    }
    TransactionExistenceBlock teb{database_->handle(), static_cast<long>(tpb_.size()),
                                  tpb_.empty() ? nullptr : tpb_.data()};
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    client.isc_start_multiple(status, &handle_, 1, &teb);
    if (status[0] == 1 && status[1] != 0) {
        handle_ = 0;
        raiseStatus(client, status);
    }
}

void Transaction::releaseUsers() noexcept {
    for (SqlDataset* d : std::vector(datasets_)) d->close();
    for (Statement* s : std::vector(statements_)) s->release();
}

void Transaction::commit() {
    if (!inProgress()) throw EIBClientError("Transaction is not active");
    releaseUsers();
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    client.isc_commit_transaction(status, &handle_);
    checkStatus(client, status);
    handle_ = 0;
}

void Transaction::rollback() {
    if (!inProgress()) throw EIBClientError("Transaction is not active");
    releaseUsers();
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    client.isc_rollback_transaction(status, &handle_);
    checkStatus(client, status);
    handle_ = 0;
}

void Transaction::endByDefaultAction() noexcept {
    if (!inProgress()) return;
    releaseUsers();
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    client.isc_commit_transaction(status, &handle_);
    if (status[0] == 1 && status[1] != 0) {
        ISC_STATUS_ARRAY ignored{};
        client.isc_rollback_transaction(ignored, &handle_);
    }
    handle_ = 0;
}

void Transaction::addDataset(SqlDataset* d) {
    if (std::find(datasets_.begin(), datasets_.end(), d) == datasets_.end())
        datasets_.push_back(d);
}
void Transaction::removeDataset(SqlDataset* d) noexcept { std::erase(datasets_, d); }
void Transaction::addStatement(Statement* s) {
    if (std::find(statements_.begin(), statements_.end(), s) == statements_.end())
        statements_.push_back(s);
}
void Transaction::removeStatement(Statement* s) noexcept { std::erase(statements_, s); }

}  // namespace db
