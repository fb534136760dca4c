#pragma once
// The rows a dataset has fetched, kept compact: each row is its values
// packed one after the other into the byte block of a chunk of rows, so a
// row costs little more than its data, and the cache grows a chunk at a time
// without ever moving the rows it already holds. Fetching every row of a
// large table is then linear in the rows.

#include "db/record.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// A value as a cursor delivers it, without a copy of its bytes.
struct ValueView {
    bool null = true;
    std::int64_t integer = 0;
    std::string_view bytes;
};

class RowCache {
public:
    explicit RowCache(std::size_t rowsPerChunk);
    ~RowCache();
    RowCache(RowCache&&) noexcept;
    RowCache& operator=(RowCache&&) noexcept;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Rows the chunks allocated so far have room for.
    std::size_t capacity() const noexcept { return chunks_.size() * rowsPerChunk_; }
    // Drops every row; keepFirstChunk leaves room for one chunk of rows.
    void clear(bool keepFirstChunk);

    // Appending a row: begin, one add per value in column order, end. A row
    // not ended is dropped by the next begin.
    void beginRow(std::string_view key);
    void add(const ValueView& value);
    void endRow();
    void append(const Record& record);

    // A row's values, decoded.
    Record record(std::size_t row) const;
    // One value of a row; null when the row has fewer values.
    Value value(std::size_t row, std::size_t column) const;

    // Changes in the middle: rare (a control's edits), so they may cost up
    // to the rows after the one changed.
    void replace(std::size_t row, const Record& record);
    void insert(std::size_t row, const Record& record);
    void erase(std::size_t row);

private:
    struct Chunk;
    Chunk& lastChunkWithRoom();
    std::string_view rowBytes(std::size_t row) const;
    void appendBytes(std::string_view packed);
    void truncate(std::size_t rows);

    std::size_t rowsPerChunk_;
    std::size_t size_ = 0;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t valueCountAt_ = 0;  // where the row being appended keeps its value count
    std::uint32_t valueCount_ = 0;
};

}  // namespace db
