// The dataset's row cache: every shape of value comes back as it went in,
// rows stay in order across chunk boundaries, and changes in the middle of
// a cache of several chunks move the rows after them and nothing else.

#include "db/row_cache.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace db;

namespace {

// Builds a Value field by field. Every case and every filler column goes through it, so all three
// parts are always set to what the comparisons read back.
Value value(bool null, std::int64_t integer, std::string bytes) {
    Value v;
    v.null = null;
    v.integer = integer;
    v.bytes = std::move(bytes);
    return v;
}

// One parameter of CachedValue. `what` labels the case in gtest output through PrintTo, and
// `value` goes in the middle column of each row.
struct ValueCase {
    const char* what;
    Value value;
};

// Lets gtest print a case by its label instead of dumping the Value's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class CachedValue : public testing::TestWithParam<ValueCase> {};

TEST_P(CachedValue, ComesBackAsItWentIn) {
    // A chunk size of 3 with 5 rows puts rows 0-2 in the first chunk and rows 3-4 in the second,
    // so the reads below cross a chunk boundary.
    RowCache cache(3);
    // The value among others, in rows on both sides of a chunk boundary.
    for (int row = 0; row < 5; ++row) {
        Record r;
        // The key starts with a zero byte, so the string is built with an explicit length of 5 and
        // does not stop at it. The row-number suffix keeps the keys distinct.
        r.key = std::string("\0\x01key", 5) + std::to_string(row);
        // The tested value sits between a row-numbered integer and a null. A shift of one column
        // either way would show up in the neighbours' checks.
        r.values = {value(false, row, ""), GetParam().value, value(true, 0, "")};
        cache.append(r);
    }
    for (std::size_t row = 0; row < 5; ++row) {
        // Both read paths are checked: value(row, column) for one cell and record(row) for the
        // whole row.
        EXPECT_EQ(cache.value(row, 1), GetParam().value) << "row " << row;
        Record r = cache.record(row);
        ASSERT_EQ(r.values.size(), 3u);
        EXPECT_EQ(r.values[1], GetParam().value);
        EXPECT_EQ(r.values[0].integer, static_cast<std::int64_t>(row));
        EXPECT_TRUE(r.values[2].null);
        EXPECT_EQ(r.key, std::string("\0\x01key", 5) + std::to_string(row));
    }
}

// The cases cover null, zero, the integer extremes, text with an embedded zero byte, 300 bytes of
// text, and values that carry both an integer and bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, CachedValue,
    testing::Values(ValueCase{"null", value(true, 0, "")}, ValueCase{"zero", value(false, 0, "")},
                    ValueCase{"negative", value(false, -5, "")},
                    ValueCase{"largest", value(false, INT64_MAX, "")},
                    ValueCase{"smallest", value(false, INT64_MIN, "")},
                    ValueCase{"text", value(false, 0, "Ana")},
                    ValueCase{"text with zero bytes", value(false, 0, std::string("P\0Q", 3))},
                    ValueCase{"long text", value(false, 0, std::string(300, 'x'))},
                    ValueCase{"integer and text", value(false, -1234, "-12.34")},
                    ValueCase{"boolean", value(false, 1, "True")}));

// Key and text are derived from n, so after any move a row's origin can be read back from its key
// and second column alone.
Record numbered(int n) {
    Record r;
    r.key = "k" + std::to_string(n);
    r.values = {value(false, n, ""), value(false, 0, "row " + std::to_string(n))};
    return r;
}

// Collects column 0 of every row in order. Comparing it to a plain vector shows any reordering,
// loss or duplicate.
std::vector<std::int64_t> codes(const RowCache& cache) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < cache.size(); ++i) out.push_back(cache.value(i, 0).integer);
    return out;
}

TEST(RowCache, GrowsAChunkAtATime) {
    RowCache cache(1000);
    // Clearing a fresh cache with keepFirstChunk true still leaves one chunk, so capacity is 1000.
    cache.clear(/*keepFirstChunk=*/true);
    EXPECT_EQ(cache.capacity(), 1000u);
    // Rows are built here through beginRow, add and endRow rather than append.
    for (int i = 0; i < 2500; ++i) {
        cache.beginRow("k");
        cache.add({false, i, {}});
        cache.endRow();
    }
    EXPECT_EQ(cache.size(), 2500u);
    // 2500 rows need three chunks of 1000, so capacity is 3000 rather than the row count.
    EXPECT_EQ(cache.capacity(), 3000u);
    // Rows 999 and 1000 are the last of the first chunk and the first of the second.
    EXPECT_EQ(cache.value(999, 0).integer, 999);
    EXPECT_EQ(cache.value(1000, 0).integer, 1000);
    EXPECT_EQ(cache.value(2499, 0).integer, 2499);
    // With keepFirstChunk false every chunk is released, so capacity falls to 0.
    cache.clear(/*keepFirstChunk=*/false);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.capacity(), 0u);
}

TEST(RowCache, ARowLeftUnfinishedIsDropped) {
    RowCache cache(4);
    cache.append(numbered(1));
    // beginRow without a matching endRow, so this half row must never become visible.
    cache.beginRow("half");
    cache.add({false, 99, "never ended"});
    // A failure between begin and end; the next row starts over.
    cache.beginRow("k2");
    cache.add({false, 2, {}});
    cache.endRow();
    // Only rows 1 and 2 remain; the 99 added to the abandoned row is gone.
    EXPECT_EQ(codes(cache), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(cache.record(1).key, "k2");
}

// One parameter of ChangeInTheMiddle: the position `at` and which of the three kinds of change to
// make there.
struct ChangeCase {
    const char* what;
    std::size_t at;
    int change;  // 0 replace, 1 insert, 2 erase
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class ChangeInTheMiddle : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeInTheMiddle, MovesOnlyTheRowsAfterIt) {
    const int rows = 10;
    // Chunks of 4 with 10 rows hold rows 0-3, 4-7 and 8-9, so positions 3, 4 and 9 sit on chunk
    // edges.
    RowCache cache(4);
    std::vector<std::int64_t> expected;
    for (int i = 0; i < rows; ++i) {
        cache.append(numbered(i));
        expected.push_back(i);
    }
    const ChangeCase& c = GetParam();
    // The changed row has code 100 and a text longer than every other row's, so a row that grows
    // is stored in place of, or beside, shorter ones.
    Record changed = numbered(100);
    changed.values[1].bytes = "a much longer text than any of the others";
    switch (c.change) {
    case 0:
        cache.replace(c.at, changed);
        expected[c.at] = 100;
        break;
    case 1:
        cache.insert(c.at, changed);
        // The expected vector gets the same change through std::vector, which is the reference the
        // cache must match.
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.at), 100);
        break;
    default:
        cache.erase(c.at);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(c.at));
        break;
    }
    EXPECT_EQ(codes(cache), expected);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        Record r = cache.record(i);
        EXPECT_EQ(r.key, "k" + std::to_string(expected[i]));
        // Row 100's text was overwritten, so only its key is checked.
        if (expected[i] != 100) {
            EXPECT_EQ(r.values[1].bytes, "row " + std::to_string(expected[i]));
        }
    }
    // Capacity must be the fewest whole chunks of 4 that hold the rows. For example, 11 rows after
    // an insert give (11+3)/4*4 = 12, and 9 rows after an erase also give 12.
    EXPECT_EQ(cache.capacity(), (cache.size() + 3) / 4 * 4);
    // Rows appended afterwards follow the changed ones.
    cache.append(numbered(50));
    // The row appended after the change lands last, which shows the cache's end position followed
    // the change.
    EXPECT_EQ(cache.value(cache.size() - 1, 0).integer, 50);
}

// Inserting at 10, the current size, is an insert at the end.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeInTheMiddle,
    testing::Values(ChangeCase{"replace first", 0, 0}, ChangeCase{"replace at a chunk's end", 3, 0},
                    ChangeCase{"replace last", 9, 0}, ChangeCase{"insert first", 0, 1},
                    ChangeCase{"insert at a chunk boundary", 4, 1},
                    ChangeCase{"insert after the last", 10, 1}, ChangeCase{"erase first", 0, 2},
                    ChangeCase{"erase at a chunk boundary", 4, 2}, ChangeCase{"erase last", 9, 2}));

TEST(RowCache, RowsOutOfRangeAreRefused) {
    RowCache cache(4);
    cache.append(numbered(1));
    // With one row, index 1 is past the end for record and erase. Insert accepts up to index 1, so
    // index 2 throws.
    EXPECT_THROW(cache.record(1), std::out_of_range);
    EXPECT_THROW(cache.erase(1), std::out_of_range);
    EXPECT_THROW(cache.insert(2, numbered(2)), std::out_of_range);
    // A column beyond the row's values is not an error: it reads as null.
    EXPECT_TRUE(cache.value(0, 5).null) << "a column the row does not have reads as null";
}

}  // namespace
