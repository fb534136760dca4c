#include "db/table.hpp"

#include "base/text.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/transaction.hpp"

#include <cctype>
#include <functional>

namespace db {

namespace {

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Runs one catalogue query for a relation in the connection's internal
// transaction, started before and committed after the read.
void readCatalogRows(Connection& db, const char* sql, const std::string& relation,
                     const std::function<void(const Statement&)>& row) {
    Transaction& internal = db.internalTransaction();
    internal.start();
    try {
        Statement statement(db, internal);
        statement.prepare(sql);
        statement.setBytes(0, relation);
        statement.execute();
        while (statement.fetch()) row(statement);
    } catch (...) {
        internal.endByDefaultAction();
        throw;
    }
    try {
        internal.commit();
    } catch (...) {
        internal.endByDefaultAction();
        throw;
    }
}

constexpr const char* kColumnsSql =
    "select r.RDB$FIELD_NAME, "
    "case when f.RDB$COMPUTED_BLR is null then 0 else 1 end "
    "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
    "where r.RDB$RELATION_NAME = ? order by r.RDB$FIELD_POSITION";

constexpr const char* kIndexesSql =
    "select i.RDB$INDEX_NAME, i.RDB$UNIQUE_FLAG, i.RDB$INDEX_TYPE, s.RDB$FIELD_NAME "
    "from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
    "where i.RDB$RELATION_NAME = ? "
    "order by i.RDB$INDEX_ID, i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION";

constexpr const char* kRelationSql =
    "select RDB$SYSTEM_FLAG, RDB$DBKEY_LENGTH from RDB$RELATIONS where RDB$RELATION_NAME = ?";

constexpr int kPlainRowKeyLength = 8;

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

void Table::readCatalogue(const std::string& relation) {
    Connection& db = *database();
    catalogColumns_.clear();
    indexes_.clear();
    readCatalogRows(db, kColumnsSql, relation, [this](const Statement& s) {
        catalogColumns_.push_back({trimRight(s.value(0).bytes), s.value(1).integer != 0});
    });
    readCatalogRows(db, kIndexesSql, relation, [this](const Statement& s) {
        std::string name = trimRight(s.value(0).bytes);
        if (indexes_.empty() || indexes_.back().name != name) {
            IndexDef index;
            index.name = name;
            index.unique = s.value(1).integer == 1;
            index.descending = s.value(2).integer == 1;
            indexes_.push_back(std::move(index));
        }
        indexes_.back().fields.push_back(trimRight(s.value(3).bytes));
    });
}

std::string Table::orderClause(int dialect) const {
    const IndexDef* order = nullptr;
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
        if (order->descending) clause += " DESC";
    }
    return " order by " + clause;
}

bool Table::isPlainTable(const std::string& relation) {
    bool plain = false;
    readCatalogRows(*database(), kRelationSql, relation, [&plain](const Statement& s) {
        Value flag = s.value(0);
        Value keyLength = s.value(1);
        plain = (flag.null || flag.integer == 0) && !keyLength.null &&
                keyLength.integer == kPlainRowKeyLength;
    });
    return plain;
}

void Table::prepareChanges(const std::string& relation, Transaction& transaction) {
    update_.reset();
    insert_.reset();
    delete_.reset();
    if (readOnly_) return;
    try {
        if (!isPlainTable(relation) || writable_.empty()) {
            readOnly_ = true;
            return;
        }
        Connection& db = *database();
        int dialect = db.sqlDialect();
        std::string table = quoteIdentifier(tableName_, dialect);
        std::string sets, names, marks;
        for (int i : writable_) {
            std::string column = quoteIdentifier(columns_[static_cast<std::size_t>(i)].name, dialect);
            if (!names.empty()) {
                sets += ", ";
                names += ", ";
                marks += ", ";
            }
            sets += column + " = ?";
            names += column;
            marks += "?";
        }
        auto update = std::make_unique<Statement>(db, transaction);
        update->prepare("update " + table + " set " + sets + " where RDB$DB_KEY = ?");
        auto insert = std::make_unique<Statement>(db, transaction);
        insert->prepare("insert into " + table + " (" + names + ") values (" + marks +
                        ") returning RDB$DB_KEY");
        auto remove = std::make_unique<Statement>(db, transaction);
        remove->prepare("delete from " + table + " where RDB$DB_KEY = ?");
        update_ = std::move(update);
        insert_ = std::move(insert);
        delete_ = std::move(remove);
    } catch (const EDatabaseError&) {
        readOnly_ = true;
    }
}

std::vector<Column> Table::openCursor() {
    Transaction& transaction = activateConnection();
    Connection& db = *database();
    int dialect = db.sqlDialect();
    std::string relation = dialect < 3 ? quoteIdentifier(tableName_, dialect) : tableName_;

    readCatalogue(relation);
    std::string table = quoteIdentifier(tableName_, dialect);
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
        for (const CatalogColumn& cc : catalogColumns_)
            if (cc.name == c.name && cc.computed) c.readOnly = true;
        if (!writableKind(c.kind)) c.readOnly = true;
        if (!c.readOnly) writable_.push_back(static_cast<int>(i));
    }
    prepareChanges(relation, transaction);

    startCursor();
    return columns_;
}

void Table::bindWritable(Statement& statement, const Record& record) const {
    int param = 0;
    for (int i : writable_) {
        const auto index = static_cast<std::size_t>(i);
        const Value& value = index < record.values.size() ? record.values[index] : Value{};
        statement.setValue(param++, value, columns_[index].kind);
    }
}

void Table::postRecord(Record& record, const Record* original) {
    if (original) {
        if (!update_ || !update_->prepared()) raise("Cannot modify a read-only dataset");
        bindWritable(*update_, record);
        update_->setBytes(static_cast<int>(writable_.size()), original->key);
        update_->execute();
        record.key = original->key;
    } else {
        if (!insert_ || !insert_->prepared()) raise("Cannot modify a read-only dataset");
        bindWritable(*insert_, record);
        insert_->execute();
        record.key = insert_->rawBytes(0);
    }
}

void Table::deleteRecord(const Record& record) {
    if (!delete_ || !delete_->prepared()) raise("Cannot modify a read-only dataset");
    delete_->setBytes(0, record.key);
    delete_->execute();
}

}  // namespace db
