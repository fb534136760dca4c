/*
 * Runs a Table through its open and its changes. openCursor reads the catalogue in the dataset's
 * transaction, builds a select of every column plus the row key, ordered by the chosen index, and
 * records which columns can be written. prepareToModify builds the update, insert and delete
 * statements on demand from those writable columns, and bindWritable binds values in the same
 * order. postRecord and deleteRecord address rows by the key that the select or the insert
 * returned. A failed prepare makes the table read-only until it is given another name.
 */
#include "db/table.hpp"

#include "base/text.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/transaction.hpp"

namespace db {

namespace {

// Columns whose values a row does not carry in full are never written back.
bool writableKind(ColumnKind kind) {
    return kind != ColumnKind::Blob && kind != ColumnKind::Memo && kind != ColumnKind::Unknown;
}

}  // namespace

Table::Table(std::string name) : SqlDataset(std::move(name)) {}

Table::~Table() {
    close();
    update_.reset();
    insert_.reset();
    delete_.reset();
}

void Table::setTableName(std::string name) {
    // The same name keeps the dataset open; a new one closes it and clears readOnly_, since the
    // read-only finding belonged to the old table.
    if (name == tableName_) return;
    close();
    tableName_ = std::move(name);
    readOnly_ = false;
}

void Table::setIndexName(std::string name) {
    if (name == indexName_) return;
    close();
    indexName_ = std::move(name);
}

// The relation name as the catalogue stores it.
std::string Table::relationName(const std::string& tableName, int dialect) {
    // Below dialect 3 the catalogue holds the name in the form quoteIdentifier gives there
    // (trimmed, upper-cased), e.g. orders is looked up as ORDERS; dialect 3 names are stored as
    // written.
    return dialect < 3 ? quoteIdentifier(tableName, dialect) : tableName;
}

void Table::readCatalogue(const std::string& relation, Transaction& transaction) {
    // Asked in the dataset's own transaction, which sees the database as the
    // rows will; the other tables that read in it are asked about in the same
    // statement, since a refresh opens them right after.
    Connection& db = *database();
    std::vector<std::string> others;
    for (SqlDataset* dataset : db.datasets()) {
        auto* table = dynamic_cast<Table*>(dataset);
        // A table with no name yet, or one working in another transaction, is left out of the
        // shared request.
        if (table && table != this && table->effectiveTransaction() == &transaction &&
            !table->tableName_.empty())
            others.push_back(relationName(table->tableName_, db.sqlDialect()));
    }
    CatalogueRelation entry = db.catalogue().relation(transaction, relation, others);
    catalogColumns_ = std::move(entry.columns);
    indexes_ = std::move(entry.indexes);
    plainTable_ = entry.plainTable;
}

std::string Table::orderClause(int dialect) const {
    const IndexDef* order = nullptr;
    // A named index must be among the indexes just read, matched by sameName, or the open fails
    // with a list-index error; without a name the primary index orders the rows, and with none the
    // select gets no order clause.
    if (!indexName_.empty()) {
        for (const IndexDef& index : indexes_)
            if (base::sameName(index.name, indexName_)) order = &index;
        if (!order) throw base::EListError(base::format("List index out of bounds (%d)", -1));
    } else {
        for (const IndexDef& index : indexes_)
            if (index.primary()) order = &index;
    }
    if (!order) return {};
    std::string clause;
    for (const std::string& field : order->fields) {
        if (!clause.empty()) clause += ", ";
        clause += quoteIdentifier(field, dialect);
        // DESC follows every field of a descending index, e.g. fields A and B give order by "A"
        // DESC, "B" DESC in dialect 3.
        if (order->descending) clause += " DESC";
    }
    return " order by " + clause;
}

bool Table::prepareToModify() {
    if (readOnly_) return false;
    // A closed table reports it can be modified without preparing anything, since the statements
    // need the columns of an open.
    if (!active()) return true;
    if (update_ && update_->prepared() && insert_ && insert_->prepared() && delete_ &&
        delete_->prepared())
        return true;
    try {
        Connection& db = *database();
        int dialect = db.sqlDialect();
        std::string table = quoteIdentifier(tableName_, dialect);
        std::string sets, names, marks;
        // One pass keeps the three lists in writable_ order, e.g. writable columns A and B give A
        // = ?, B = ? then A, B then ?, ?.
        for (int i : writable_) {
            std::string column =
                quoteIdentifier(columns_[static_cast<std::size_t>(i)].name, dialect);
            if (!names.empty()) {
                sets += ", ";
                names += ", ";
                marks += ", ";
            }
            sets += column + " = ?";
            names += column;
            marks += "?";
        }
        // All three are prepared into locals and stored only when every one succeeded, so a
        // failure leaves no half-built set and the catch makes the table read-only.
        auto update = std::make_unique<Statement>(db, *writeTransaction_);
        // The row key parameter comes after the writable columns, at index writable_.size(), which
        // postRecord relies on.
        update->prepare("update " + table + " set " + sets + " where RDB$DB_KEY = ?");
        auto insert = std::make_unique<Statement>(db, *writeTransaction_);
        insert->prepare("insert into " + table + " (" + names + ") values (" + marks +
                        ") returning RDB$DB_KEY");
        auto remove = std::make_unique<Statement>(db, *writeTransaction_);
        remove->prepare("delete from " + table + " where RDB$DB_KEY = ?");
        update_ = std::move(update);
        insert_ = std::move(insert);
        delete_ = std::move(remove);
    } catch (const EDatabaseError&) {
        readOnly_ = true;
    }
    return !readOnly_;
}

std::vector<Column> Table::openCursor() {
    Transaction& transaction = activateConnection();
    Connection& db = *database();
    int dialect = db.sqlDialect();
    std::string relation = relationName(tableName_, dialect);

    // Statements for changes are built from this open's columns, when the
    // first change needs them.
    update_.reset();
    insert_.reset();
    delete_.reset();
    // The change statements run in the transaction this open used.
    writeTransaction_ = &transaction;

    readCatalogue(relation, transaction);
    std::string table = quoteIdentifier(tableName_, dialect);
    // The row key is selected under kRowKeyColumn so it can be dropped from the visible columns
    // below.
    selectSql_ = "select " + table + ".*, RDB$DB_KEY as " + kRowKeyColumn + " from " + table +
                 orderClause(dialect);

    Statement& select = cursorStatement();
    select.prepare(selectSql_);

    // The prepared select knows the types; the catalogue knows which columns
    // are computed.
    columns_ = select.columns();
    std::erase_if(columns_, [](const Column& c) { return c.name == kRowKeyColumn; });
    writable_.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        // A column is read-only when the catalogue marks it computed or its kind is not carried in
        // full; the others go into writable_ as indexes into columns_ after the key column was
        // removed.
        for (const CatalogueColumn& cc : catalogColumns_)
            if (cc.name == c.name && cc.computed) c.readOnly = true;
        if (!writableKind(c.kind)) c.readOnly = true;
        if (!c.readOnly) writable_.push_back(static_cast<int>(i));
    }
    // A relation that is not a plain table, or one with nothing writable, stays read-only.
    if (!plainTable_ || writable_.empty()) readOnly_ = true;

    startCursor();
    return columns_;
}

void Table::bindWritable(Statement& statement, const Record& record) const {
    int param = 0;
    for (int i : writable_) {
        const auto index = static_cast<std::size_t>(i);
        // A record shorter than the column list binds a default Value for the missing columns.
        const Value& value = index < record.values.size() ? record.values[index] : Value{};
        statement.setValue(param++, value, columns_[index].kind);
    }
}

void Table::postRecord(Record& record, const Record* original) {
    if (!prepareToModify() || !update_ || !insert_) raise("Cannot modify a read-only dataset");
    // An existing row is updated by its original key, which the record keeps; a new row takes the
    // key that the insert returns as its only output column.
    if (original) {
        bindWritable(*update_, record);
        update_->setBytes(static_cast<int>(writable_.size()), original->key);
        update_->execute();
        record.key = original->key;
    } else {
        bindWritable(*insert_, record);
        insert_->execute();
        record.key = insert_->rawBytes(0);
    }
}

void Table::deleteRecord(const Record& record) {
    if (!prepareToModify() || !delete_) raise("Cannot modify a read-only dataset");
    // The row key is the delete's only parameter.
    delete_->setBytes(0, record.key);
    delete_->execute();
}

}  // namespace db
