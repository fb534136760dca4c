/*
 * Keeps rows in a vector as the backing store and serves the cursor from a copy taken at open, so
 * posts and deletes made while reading change stored_ but not what fetchRecord hands out. Keys are
 * decimal strings from a counter, and updates and deletes find their row by key.
 */
#include "support/memory_dataset.hpp"

#include <algorithm>

namespace painel_test {

MemoryDataset::MemoryDataset(std::string name, std::vector<Column> columns,
                             std::vector<Record> rows, bool modifiable)
    : Dataset(std::move(name)),
      columns_(std::move(columns)),
      stored_(std::move(rows)),
      modifiable_(modifiable) {
    // Rows need keys for updates and deletes to find them again.
    for (auto& row : stored_)
        if (row.key.empty()) row.key = std::to_string(nextKey_++);
}

MemoryDataset::~MemoryDataset() { close(); }

Value MemoryDataset::integer(std::int64_t v) {
    Value value;
    value.null = false;
    value.integer = v;
    return value;
}

Value MemoryDataset::string(std::string v) {
    Value value;
    value.null = false;
    value.bytes = std::move(v);
    return value;
}

std::vector<Column> MemoryDataset::openCursor() {
    // Like a snapshot transaction: the cursor sees the store as it was at open.
    snapshot_ = stored_;
    cursor_ = 0;
    return columns_;
}

bool MemoryDataset::fetchRecord(Record& out) {
    // cursor_ is also the count fetchCount reports; past the end it stays put until the next open.
    if (cursor_ >= static_cast<int>(snapshot_.size())) return false;
    out = snapshot_[static_cast<std::size_t>(cursor_++)];
    return true;
}

void MemoryDataset::closeCursor() noexcept { snapshot_.clear(); }

// A null original is an insert: the record gets the next key, written into the caller's record
// too. Otherwise the stored row with the original's key is replaced, and if none has it nothing
// changes.
void MemoryDataset::postRecord(Record& record, const Record* original) {
    if (!original) {
        record.key = std::to_string(nextKey_++);
        stored_.push_back(record);
        return;
    }
    auto it = std::find_if(stored_.begin(), stored_.end(),
                           [&](const Record& r) { return r.key == original->key; });
    if (it != stored_.end()) *it = record;
}

void MemoryDataset::deleteRecord(const Record& record) {
    stored_.erase(std::remove_if(stored_.begin(), stored_.end(),
                                 [&](const Record& r) { return r.key == record.key; }),
                  stored_.end());
}

Column column(std::string name, db::ColumnKind kind, int length) {
    Column c;
    c.name = std::move(name);
    c.kind = kind;
    c.length = length;
    return c;
}

}  // namespace painel_test
