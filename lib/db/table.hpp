#pragma once
// A dataset over one database table. Every open reads the table's columns
// and indexes from the catalogue, orders the rows by the named index (or the
// primary key), and selects them with their row keys, so rows edited through
// the dataset are written back by key.

#include "db/sql_dataset.hpp"

#include <string>
#include <vector>

namespace db {

struct IndexDef {
    std::string name;                 // trailing blanks removed
    bool unique = false;
    bool descending = false;
    std::vector<std::string> fields;  // in segment order
    bool primary() const noexcept { return name.starts_with("RDB$PRIMARY"); }
};

class Table : public SqlDataset {
public:
    explicit Table(std::string name);
    ~Table() override;

    const std::string& tableName() const noexcept { return tableName_; }
    void setTableName(std::string name);
    // The index whose fields order the rows; empty: the primary key's.
    const std::string& indexName() const noexcept { return indexName_; }
    void setIndexName(std::string name);

    // True unless the table was found not to be a plain table, or its
    // update, insert or delete statement could not be prepared.
    bool canModify() const override { return !readOnly_; }

    // What the last open read and ran.
    const std::vector<IndexDef>& indexDefs() const noexcept { return indexes_; }
    const std::string& selectSql() const noexcept { return selectSql_; }

protected:
    std::vector<Column> openCursor() override;
    void postRecord(Record& record, const Record* original) override;
    void deleteRecord(const Record& record) override;

private:
    struct CatalogColumn {
        std::string name;
        bool computed = false;
    };
    void readCatalogue(const std::string& relation);
    bool isPlainTable(const std::string& relation);
    void prepareChanges(const std::string& relation, Transaction& transaction);
    std::string orderClause(int dialect) const;
    void bindWritable(Statement& statement, const Record& record) const;

    std::string tableName_;
    std::string indexName_;
    bool readOnly_ = false;
    std::vector<CatalogColumn> catalogColumns_;
    std::vector<IndexDef> indexes_;
    std::string selectSql_;
    std::vector<Column> columns_;
    std::vector<int> writable_;  // indexes into columns_, in statement order
    std::unique_ptr<Statement> update_, insert_, delete_;
};

}  // namespace db
