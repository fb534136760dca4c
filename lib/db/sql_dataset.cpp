/*
 * Binds a dataset to one connection and one transaction, keeps it registered in both their lists,
 * and owns the statement its rows come from. activateConnection checks both links, enlists the
 * dataset, opens the connection and starts the transaction; cursorStatement then makes or reuses
 * the statement; startCursor runs it and finds the key column; fetchRecord and fetchRow copy one
 * fetched row each call until the cursor runs out. The pointers to the connection and transactions
 * are the shared state: databaseGone and transactionGone clear them when those objects go, so the
 * destructor and the setters never reach a destroyed one.
 */
#include "db/sql_dataset.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/transaction.hpp"

namespace db {

SqlDataset::SqlDataset(std::string name) : Dataset(std::move(name)) {}

SqlDataset::~SqlDataset() {
    // Closes first, then drops the statement before leaving the transaction's and the connection's
    // lists, so neither list still names this dataset once it is destroyed.
    close();
    cursor_.reset();
    delist();
    if (database_) database_->removeDataset(this, {});
}

void SqlDataset::setDatabase(Connection* database) {
    // Setting the same connection again is a no-op and leaves an open dataset open.
    if (database == database_) return;
    close();
    // The statement was made on the old connection and cannot serve the new one.
    cursor_.reset();
    if (database_) database_->removeDataset(this, {});
    database_ = database;
    if (database_) database_->addDataset(this, {});
}

void SqlDataset::setTransaction(Transaction* transaction) {
    if (transaction == transaction_) return;
    close();
    cursor_.reset();
    // Leaves whatever transaction enlisted the dataset, which may be the connection's default
    // transaction rather than transaction_.
    delist();
    transaction_ = transaction;
    if (transaction_) enlist(transaction_);
}

Transaction* SqlDataset::effectiveTransaction() const {
    if (transaction_) return transaction_;
    return database_ ? database_->defaultTransaction() : nullptr;
}

void SqlDataset::enlist(Transaction* transaction) {
    // enlisted_ can differ from transaction_ when the default transaction is in use; moving to
    // another transaction leaves the old list first. The argument must not be null.
    if (enlisted_ == transaction) return;
    delist();
    enlisted_ = transaction;
    enlisted_->addDataset(this, {});
}

void SqlDataset::delist() noexcept {
    if (enlisted_) enlisted_->removeDataset(this, {});
    enlisted_ = nullptr;
}

Transaction& SqlDataset::activateConnection() {
    if (!database_) raise("Database not assigned");
    Transaction* transaction = effectiveTransaction();
    if (!transaction) raise("Transaction not assigned");
    // Enlisted before the transaction starts, so the transaction already lists the dataset once it
    // is in progress.
    enlist(transaction);
    database_->open();
    transaction->start();
    return *transaction;
}

Statement& SqlDataset::cursorStatement() {
    Transaction* transaction = effectiveTransaction();
    if (!database_ || !transaction) raise("Database not assigned");
    // A new statement is made whenever the connection or the effective transaction differs, for
    // example after the default transaction changed; the new one starts unprepared.
    if (!cursor_ || &cursor_->connection() != database_ || &cursor_->transaction() != transaction)
        cursor_ = std::make_unique<Statement>(*database_, *transaction);
    return *cursor_;
}

std::vector<Column> SqlDataset::startCursor() {
    Statement& statement = cursorStatement();
    std::vector<Column> columns = statement.columns();
    keyColumn_ = -1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == kRowKeyColumn) keyColumn_ = static_cast<int>(i);
    // Removing the key column keeps the returned list aligned with the values fetchRecord and
    // fetchRow produce. Example: selecting A, key, B gives keyColumn_ 1; the list is A, B and the
    // values come from cursor columns 0 and 2.
    if (keyColumn_ >= 0) columns.erase(columns.begin() + keyColumn_);
    statement.execute();
    return columns;
}

bool SqlDataset::fetchRecord(Record& out) {
    // False with no statement or at the end of the rows; Statement::fetch closes the cursor itself
    // at the end.
    if (!cursor_ || !cursor_->fetch()) return false;
    int n = cursor_->columnCount();
    out.values.clear();
    out.values.reserve(static_cast<std::size_t>(n));
    out.key.clear();
    for (int i = 0; i < n; ++i) {
        if (i == keyColumn_)
            out.key = cursor_->rawBytes(i);
        else
            out.values.push_back(cursor_->value(i));
    }
    return true;
}

bool SqlDataset::fetchRow(RowCache& rows) {
    if (!cursor_ || !cursor_->fetch()) return false;
    const int n = cursor_->columnCount();
    // Without a key column each row gets an empty key. A view's bytes may point into scratch_, so
    // each value is added before the next view overwrites it.
    rows.beginRow(keyColumn_ >= 0 ? cursor_->rawView(keyColumn_) : std::string_view());
    for (int i = 0; i < n; ++i)
        if (i != keyColumn_) rows.add(cursor_->view(i, scratch_));
    rows.endRow();
    return true;
}

void SqlDataset::closeCursor() noexcept {
    if (cursor_) cursor_->closeCursor();
}

void SqlDataset::databaseGone(base::PassKey<Connection>) noexcept {
    // Only the links are dropped: the connection is already being destroyed, so the dataset does
    // not ask it to remove it.
    cursor_.reset();
    database_ = nullptr;
}

void SqlDataset::transactionGone(Transaction* transaction, base::PassKey<Transaction>) noexcept {
    // Only what refers to the departing transaction is cleared; links to any other transaction
    // stay.
    if (cursor_ && &cursor_->transaction() == transaction) cursor_.reset();
    if (enlisted_ == transaction) enlisted_ = nullptr;
    if (transaction_ == transaction) transaction_ = nullptr;
}

}  // namespace db
