/*
 * Runs a transaction's life on one connection. start builds the parameter block from the named
 * items on the first start after setParams, connects the database if its stored settings allow,
 * and starts the transaction through the client. commit, rollback and the destructor's forced end
 * first close the datasets and release the statements registered with it. The transaction also
 * registers with its connection, so either side can tell the other when it goes away.
 */
#include "db/transaction.hpp"

#include "base/text.hpp"

#include "db/client_library.hpp"
#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/network_wait.hpp"
#include "db/sql_dataset.hpp"
#include "db/statement.hpp"
#include "db/status.hpp"

#include <string_view>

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

struct TpbItem {
    std::string_view name;  // without the "isc_tpb_" prefix
    unsigned char code;
};

// The parameter block items that take no value: isolation, access mode and
// lock wait.
constexpr TpbItem kTpbItems[] = {
    {"consistency", isc_tpb_consistency},
    {"concurrency", isc_tpb_concurrency},
    {"read_committed", isc_tpb_read_committed},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"wait", isc_tpb_wait},
    {"nowait", isc_tpb_nowait},
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"no_auto_undo", isc_tpb_no_auto_undo},
    {"ignore_limbo", isc_tpb_ignore_limbo},
    {"autocommit", isc_tpb_autocommit},
};

// Strips spaces and tabs only, from both ends.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string buildTpb(const std::vector<std::string>& lines) {
    std::string block;
    for (const std::string& line : lines) {
        // Trimming and lower-casing come before matching, so READ and isc_tpb_Read both find read.
        std::string name = base::lowerCase(trimmed(line));
        if (name.empty()) continue;
        std::string_view bare = name;
        if (bare.starts_with("isc_tpb_")) bare.remove_prefix(8);
        const TpbItem* found = nullptr;
        for (const TpbItem& item : kTpbItems)
            if (item.name == bare) found = &item;
        // The error quotes the trimmed, lower-cased name with any prefix still on.
        if (!found)
            throw EIBClientError(base::format("TPB Constant (%s) is unknown", name.c_str()));
        // The version byte is written once, before the first item, so a list of blank lines still
        // gives an empty block.
        if (block.empty()) block.push_back(static_cast<char>(isc_tpb_version3));
        block.push_back(static_cast<char>(found->code));
    }
    return block;
}

Transaction::Transaction(Connection* defaultDatabase) { setDefaultDatabase(defaultDatabase); }

Transaction::~Transaction() {
    endByDefaultAction();
    // Runs again for a transaction that was not in progress, so its datasets and statements are
    // closed either way before they are told it is gone.
    releaseUsers();
    datasets_.notify([this](SqlDataset& d) { d.transactionGone(this, {}); });
    if (database_) database_->removeTransaction(this, {});
}

void Transaction::setDefaultDatabase(Connection* database) {
    // Setting the same database does nothing; a change while in progress fails, since the handle
    // belongs to the current connection.
    if (database == database_) return;
    if (inProgress()) throw EIBClientError("Cannot change the database of an active transaction");
    if (database_) database_->removeTransaction(this, {});
    database_ = database;
    if (database_) database_->addTransaction(this, {});
}

void Transaction::setParams(std::vector<std::string> lines) {
    // Only a real change forces the block to be rebuilt at the next start.
    if (lines != params_) tpbBuilt_ = false;
    params_ = std::move(lines);
}

void Transaction::databaseGone(base::PassKey<Connection>) noexcept {
    // Clears the handle without a client call, so inProgress turns false and the destructor
    // neither ends the transaction nor unregisters from the connection.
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
        // No parameters give an empty block: the server's defaults
        // (read-write, snapshot, wait).
        tpb_ = buildTpb(params_);
        tpbBuilt_ = true;
    }
    // The client gets one database with the built block; an empty block is passed as a null
    // pointer with length zero.
    TransactionExistenceBlock teb{database_->handle(), static_cast<long>(tpb_.size()),
                                  tpb_.empty() ? nullptr : tpb_.data()};
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    NetworkWait wait(*database_);
    client.isc_start_multiple(status, &handle_, 1, &teb);
    if (failed(status)) {
        // A failed start leaves the handle at 0, so inProgress stays false.
        handle_ = 0;
        raiseStatus(client, status);
    }
}

void Transaction::releaseUsers() noexcept {
    datasets_.notify([](SqlDataset& d) { d.close(); });
    statements_.notify([](Statement& s) { s.release(); });
}

void Transaction::commit() { end(&ClientLibrary::isc_commit_transaction); }

void Transaction::rollback() { end(&ClientLibrary::isc_rollback_transaction); }

void Transaction::end(EndCall ClientLibrary::*call) {
    if (!inProgress()) throw EIBClientError("Transaction is not active");
    // Users are released before the client call, so a rejected commit leaves the datasets closed
    // and the statements released. The transaction stays in progress, because checkStatus throws
    // before the handle is cleared.
    releaseUsers();
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    {
        NetworkWait wait(*database_);
        (client.*call)(status, &handle_);
    }
    checkStatus(client, status);
    handle_ = 0;
}

void Transaction::endByDefaultAction() noexcept {
    if (!inProgress()) return;
    releaseUsers();
    ClientLibrary& client = database_->client();
    ISC_STATUS_ARRAY status{};
    NetworkWait wait(*database_);
    client.isc_commit_transaction(status, &handle_);
    if (failed(status)) {
        // The rollback's own status is ignored, and the handle is cleared in any case, so the
        // transaction counts as ended even if both calls failed.
        ISC_STATUS_ARRAY ignored{};
        client.isc_rollback_transaction(ignored, &handle_);
    }
    handle_ = 0;
}

}  // namespace db
