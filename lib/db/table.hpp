#pragma once
// A dataset over one database table. Every open reads the table's columns
// and indexes from the catalogue, orders the rows by the named index (or the
// primary key), and selects them with their row keys, so rows edited through
// the dataset are written back by key. A panel reopens its tables at every
// refresh and hardly ever changes a row, so the catalogue is asked in one
// statement and the statements that write are prepared at the first change.

#include "db/catalogue.hpp"
#include "db/sql_dataset.hpp"

#include <string>
#include <vector>

namespace db {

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
    // update, insert or delete statement could not be prepared at an
    // earlier change.
    bool canModify() const override { return !readOnly_; }
    // Prepares the update, insert and delete statements of this open if
    // they are not yet; a failure makes the table read-only for good.
    bool prepareToModify() override;

    // What the last open read and ran.
    const std::vector<IndexDef>& indexDefs() const noexcept { return indexes_; }
    const std::string& selectSql() const noexcept { return selectSql_; }

protected:
    std::vector<Column> openCursor() override;
    void postRecord(Record& record, const Record* original) override;
    void deleteRecord(const Record& record) override;

private:
    static std::string relationName(const std::string& tableName, int dialect);
    void readCatalogue(const std::string& relation, Transaction& transaction);
    std::string orderClause(int dialect) const;
    void bindWritable(Statement& statement, const Record& record) const;

    std::string tableName_;
    std::string indexName_;
    bool readOnly_ = false;
    bool plainTable_ = false;  // as the last catalogue read found it
    std::vector<CatalogueColumn> catalogColumns_;
    std::vector<IndexDef> indexes_;
    std::string selectSql_;
    std::vector<Column> columns_;
    std::vector<int> writable_;                // indexes into columns_, in statement order
    Transaction* writeTransaction_ = nullptr;  // the transaction of the last open
    std::unique_ptr<Statement> update_, insert_, delete_;
};

}  // namespace db
