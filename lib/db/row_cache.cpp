/*
 * Keeps rows packed into byte strings, grouped into chunks of a fixed number of rows, each chunk
 * recording where every row ends. A row comes in whole through append, or value by value through
 * beginRow, add and endRow, called in that order: beginRow notes where the two-byte value count
 * sits, and endRow fills it in and counts the row. record and value decode rows back; replace
 * rewrites one in place, while insert and erase copy the later rows out, truncate, and append them
 * again.
 */
#include "db/row_cache.hpp"

#include <algorithm>
#include <stdexcept>

namespace db {

// Row layout: the key's length and bytes, the number of values (two bytes),
// then each value: a flag byte (not null, has an integer, has bytes), the
// integer zigzag-encoded in 7-bit groups, the bytes' length in 7-bit groups
// and the bytes.
namespace {

// A zero integer and empty bytes are not written and decode as 0 and empty, so a null value takes
// one byte.
constexpr unsigned char kNotNull = 1;
constexpr unsigned char kInteger = 2;
constexpr unsigned char kBytes = 4;

// Low seven bits first, with the top bit set on every byte but the last: 300 becomes 0xAC 0x02.
void putVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

std::uint64_t getVarint(const char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return v;
    }
}

// Folds the sign into the lowest bit so small negatives stay short: 0, -1, 1, -2 become 0, 1, 2,
// 3.
std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// unzigzag(3): 3>>1 is 1, the low bit negates to all ones, and 1 xor all ones gives -2.
std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

void putValue(std::string& out, const ValueView& v) {
    unsigned char flags = 0;
    if (!v.null) flags |= kNotNull;
    if (v.integer != 0) flags |= kInteger;
    if (!v.bytes.empty()) flags |= kBytes;
    out.push_back(static_cast<char>(flags));
    if (flags & kInteger) putVarint(out, zigzag(v.integer));
    if (flags & kBytes) {
        putVarint(out, v.bytes.size());
        out.append(v.bytes);
    }
}

// Reads the value at p and moves p past it.
ValueView getValue(const char*& p) {
    const auto flags = static_cast<unsigned char>(*p++);
    ValueView v;
    v.null = !(flags & kNotNull);
    if (flags & kInteger) v.integer = unzigzag(getVarint(p));
    if (flags & kBytes) {
        const auto length = static_cast<std::size_t>(getVarint(p));
        v.bytes = std::string_view(p, length);
        p += length;
    }
    return v;
}

Value toValue(const ValueView& v) {
    Value value;
    value.null = v.null;
    value.integer = v.integer;
    value.bytes.assign(v.bytes);
    return value;
}

ValueView toView(const Value& v) { return {v.null, v.integer, v.bytes}; }

// The same layout that beginRow, add and endRow build, made for a whole record at once; the count
// goes low byte first in two bytes.
std::string packed(const Record& record) {
    std::string out;
    putVarint(out, record.key.size());
    out.append(record.key);
    const auto count = static_cast<std::uint16_t>(record.values.size());
    out.push_back(static_cast<char>(count & 0xff));
    out.push_back(static_cast<char>(count >> 8));
    for (const Value& v : record.values) putValue(out, toView(v));
    return out;
}

}  // namespace

struct RowCache::Chunk {
    std::string bytes;
    std::vector<std::uint32_t> ends;  // where each row's bytes end
    // A row starts where the previous one ends, or at 0 for the chunk's first row.
    std::size_t begin(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

// A count of zero becomes one, since row numbers are divided by it to find their chunk.
RowCache::RowCache(std::size_t rowsPerChunk) : rowsPerChunk_(rowsPerChunk ? rowsPerChunk : 1) {}
RowCache::~RowCache() = default;
RowCache::RowCache(RowCache&&) noexcept = default;
RowCache& RowCache::operator=(RowCache&&) noexcept = default;

void RowCache::clear(bool keepFirstChunk) {
    size_ = 0;
    if (!keepFirstChunk) {
        chunks_.clear();
        chunks_.shrink_to_fit();
        return;
    }
    chunks_.resize(1);
    if (!chunks_[0]) chunks_[0] = std::make_unique<Chunk>();
    chunks_[0]->bytes.clear();
    chunks_[0]->ends.clear();
    chunks_[0]->ends.reserve(rowsPerChunk_);
}

RowCache::Chunk& RowCache::lastChunkWithRoom() {
    // With 100 rows per chunk, row 250 lands in chunk 2; a new chunk is made only once size_ has
    // filled the last one.
    const std::size_t chunk = size_ / rowsPerChunk_;
    if (chunk == chunks_.size()) {
        auto next = std::make_unique<Chunk>();
        next->ends.reserve(rowsPerChunk_);
        // Rows of one table are alike: the last full chunk's size is a good
        // guess for the next one.
        if (chunk > 0) next->bytes.reserve(chunks_[chunk - 1]->bytes.size() + 64);
        chunks_.push_back(std::move(next));
    }
    return *chunks_[chunk];
}

void RowCache::beginRow(std::string_view key) {
    Chunk& c = lastChunkWithRoom();
    // A row left unfinished by a failure is dropped.
    c.bytes.resize(c.ends.empty() ? 0 : c.ends.back());
    putVarint(c.bytes, key.size());
    c.bytes.append(key);
    // Marks the two bytes reserved below, which endRow overwrites once the values are counted.
    valueCountAt_ = c.bytes.size();
    valueCount_ = 0;
    c.bytes.append(2, '\0');
}

void RowCache::add(const ValueView& value) {
    // size_ grows only in endRow, so this is the chunk beginRow wrote into.
    Chunk& c = *chunks_[size_ / rowsPerChunk_];
    putValue(c.bytes, value);
    ++valueCount_;
}

void RowCache::endRow() {
    Chunk& c = *chunks_[size_ / rowsPerChunk_];
    c.bytes[valueCountAt_] = static_cast<char>(valueCount_ & 0xff);
    c.bytes[valueCountAt_ + 1] = static_cast<char>((valueCount_ >> 8) & 0xff);
    // Ends are 32-bit offsets; on a throw the row is written but uncounted, and the next beginRow
    // cuts it off.
    if (c.bytes.size() > UINT32_MAX) throw std::length_error("row cache chunk too large");
    c.ends.push_back(static_cast<std::uint32_t>(c.bytes.size()));
    ++size_;
    // A full chunk keeps no spare room.
    if (c.ends.size() == rowsPerChunk_ && c.bytes.capacity() > c.bytes.size() + c.bytes.size() / 8)
        c.bytes.shrink_to_fit();
}

void RowCache::append(const Record& record) { appendBytes(packed(record)); }

void RowCache::appendBytes(std::string_view row) {
    Chunk& c = lastChunkWithRoom();
    c.bytes.append(row);
    c.ends.push_back(static_cast<std::uint32_t>(c.bytes.size()));
    ++size_;
}

std::string_view RowCache::rowBytes(std::size_t row) const {
    if (row >= size_) throw std::out_of_range("row cache");
    const Chunk& c = *chunks_[row / rowsPerChunk_];
    const std::size_t i = row % rowsPerChunk_;
    const std::size_t begin = c.begin(i);
    return std::string_view(c.bytes).substr(begin, c.ends[i] - begin);
}

Record RowCache::record(std::size_t row) const {
    const char* p = rowBytes(row).data();
    Record r;
    const auto keyLength = static_cast<std::size_t>(getVarint(p));
    r.key.assign(p, keyLength);
    p += keyLength;
    const std::size_t count = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                     << 8;
    p += 2;
    r.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) r.values.push_back(toValue(getValue(p)));
    return r;
}

Value RowCache::value(std::size_t row, std::size_t column) const {
    const char* p = rowBytes(row).data();
    // The right side runs first, so p is already past the length varint when the key length is
    // added.
    p += getVarint(p);
    const std::size_t count = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                     << 8;
    p += 2;
    // A column beyond the row's values reads as null.
    if (column >= count) return Value{};
    // Values vary in length, so each one before column is decoded and thrown away to reach it.
    for (std::size_t i = 0; i < column; ++i) getValue(p);
    return toValue(getValue(p));
}

void RowCache::truncate(std::size_t rows) {
    while (size_ > rows) {
        Chunk& c = *chunks_[(size_ - 1) / rowsPerChunk_];
        c.ends.pop_back();
        c.bytes.resize(c.ends.empty() ? 0 : c.ends.back());
        --size_;
    }
    // Chunks past the rows kept go, the first one stays for the next rows.
    const std::size_t needed =
        std::max<std::size_t>(1, (size_ + rowsPerChunk_ - 1) / rowsPerChunk_);
    // With 100 rows per chunk, keeping 150 rows needs 2 chunks, and keeping 0 still keeps 1.
    if (chunks_.size() > needed) chunks_.resize(needed);
}

void RowCache::replace(std::size_t row, const Record& record) {
    // Packing and the range check both come before any change, so a throw from either leaves the
    // cache as it was.
    const std::string bytes = packed(record);
    rowBytes(row);  // range check
    Chunk& c = *chunks_[row / rowsPerChunk_];
    const std::size_t i = row % rowsPerChunk_;
    const std::size_t begin = c.begin(i);
    const std::size_t oldLength = c.ends[i] - begin;
    c.bytes.replace(begin, oldLength, bytes);
    const auto delta =
        static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(oldLength);
    // Later rows of the same chunk shift by the change in length: a row grown by 5 bytes moves
    // each following end up by 5.
    for (std::size_t k = i; k < c.ends.size(); ++k)
        c.ends[k] = static_cast<std::uint32_t>(static_cast<std::int64_t>(c.ends[k]) + delta);
}

void RowCache::insert(std::size_t row, const Record& record) {
    if (row > size_) throw std::out_of_range("row cache");
    // Later rows are copied out because truncate discards them, then appended back after the new
    // row, one by one.
    std::vector<std::string> after;
    after.reserve(size_ - row);
    for (std::size_t r = row; r < size_; ++r) after.emplace_back(rowBytes(r));
    truncate(row);
    append(record);
    for (const std::string& bytes : after) appendBytes(bytes);
}

void RowCache::erase(std::size_t row) {
    // Checked first, so the count of later rows below cannot wrap around.
    rowBytes(row);  // range check
    std::vector<std::string> after;
    after.reserve(size_ - row - 1);
    for (std::size_t r = row + 1; r < size_; ++r) after.emplace_back(rowBytes(r));
    truncate(row);
    for (const std::string& bytes : after) appendBytes(bytes);
}

}  // namespace db
