#pragma once
// A dataset over rows held in memory. It behaves like any other dataset
// (fetching one row at a time, editing, deleting) and, like a snapshot
// transaction, reads the rows as they were when it was opened; that makes it
// the tests' stand-in for a database table wherever the store itself is not
// the point.

#include "db/dataset.hpp"

namespace db {

class MemoryDataset final : public Dataset {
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

}  // namespace db
