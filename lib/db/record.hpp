#pragma once
// What a dataset's cursor delivers: the columns it describes and the rows
// it fetches, in a form independent of the client library.

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// The kinds a column can have, named as the type-mismatch message names them.
enum class ColumnKind {
    SmallInt,
    Integer,
    LargeInt,
    Float,
    BCD,
    String,
    Date,
    Time,
    DateTime,
    Blob,
    Memo,
    Boolean,
    Unknown
};
const char* columnKindName(ColumnKind kind) noexcept;

struct Column {
    std::string name;  // as the server reports it (alias or column name)
    ColumnKind kind = ColumnKind::Unknown;
    int scale = 0;           // negative for NUMERIC/DECIMAL with decimals
    int length = 0;          // bytes for CHAR/VARCHAR
    bool fixedChar = false;  // CHAR: values arrive blank-padded
    bool required = false;   // not nullable
    bool readOnly = false;   // computed
};

// One column's value in one row. Integers of every width travel as int64;
// character data as the bytes the client delivered (CHAR keeps its padding);
// anything else is kept as text, since no field here binds to it.
struct Value {
    bool null = true;
    std::int64_t integer = 0;
    std::string bytes;

    bool operator==(const Value&) const = default;
};

// Whether values of this kind travel in Value::integer (otherwise in bytes).
bool holdsInteger(ColumnKind kind) noexcept;
// A value as text: an integer kind in decimal, any other its bytes (an empty
// string stays empty); null is empty too.
std::string valueText(const Value& value, ColumnKind kind);

struct Record {
    std::vector<Value> values;  // one per column, in column-list order
    std::string key;            // the server's row key, empty for a query
};

}  // namespace db
