#pragma once
// A dataset over rows held in memory, for tests of the layers above the
// database (fields, data sources, the widgets, the panel) where the store
// itself is not the point. It fetches one row at a time, edits and deletes
// through the same Dataset calls a table takes, and, like a snapshot
// transaction, reads the rows as they were when it was opened.

#include "db/dataset.hpp"

namespace painel_test {

using db::Column;
using db::Record;
using db::Value;

class MemoryDataset final : public db::Dataset {
public:
    MemoryDataset(std::string name, std::vector<Column> columns, std::vector<Record> rows = {},
                  bool modifiable = true);
    ~MemoryDataset() override;

    // The backing store: what a post or delete has written.
    const std::vector<Record>& stored() const noexcept { return stored_; }
    void setStored(std::vector<Record> rows) { stored_ = std::move(rows); }
    // How many rows the cursor has handed out since the last open.
    int fetchCount() const noexcept { return cursor_; }
    bool canModify() const override { return modifiable_; }

    // A non-null integer or string value, for building rows; a
    // default-constructed Value is null.
    static Value integer(std::int64_t v);
    static Value string(std::string v);

protected:
    std::vector<Column> openCursor() override;
    bool fetchRecord(Record& out) override;
    void closeCursor() noexcept override;
    void postRecord(Record& record, const Record* original) override;
    void deleteRecord(const Record& record) override;

private:
    std::vector<Column> columns_;
    std::vector<Record> stored_;
    std::vector<Record> snapshot_;
    bool modifiable_;
    int cursor_ = 0;
    int nextKey_ = 0;
};

// A column of the given kind, for the datasets' column lists.
db::Column column(std::string name, db::ColumnKind kind, int length = 0);

}  // namespace painel_test
