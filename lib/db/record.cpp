/*
 * Names column kinds for messages and turns a value into text, reading integer kinds from the
 * integer field and every other kind from the bytes.
 */
#include "db/record.hpp"

namespace db {

const char* columnKindName(ColumnKind kind) noexcept {
    switch (kind) {
    case ColumnKind::SmallInt: return "SmallInt";
    case ColumnKind::Integer: return "Integer";
    case ColumnKind::LargeInt: return "LargeInt";
    case ColumnKind::Float: return "Float";
    case ColumnKind::BCD: return "BCD";
    case ColumnKind::String: return "String";
    case ColumnKind::Date: return "Date";
    case ColumnKind::Time: return "Time";
    case ColumnKind::DateTime: return "DateTime";
    case ColumnKind::Blob: return "Blob";
    case ColumnKind::Memo: return "Memo";
    case ColumnKind::Boolean: return "Boolean";
    // Falls out of the switch, so Unknown, and any value outside the enumerators, gets the name
    // below.
    case ColumnKind::Unknown: break;
    }
    return "Unknown";
}

bool holdsInteger(ColumnKind kind) noexcept {
    return kind == ColumnKind::SmallInt || kind == ColumnKind::Integer ||
           kind == ColumnKind::LargeInt;
}

std::string valueText(const Value& value, ColumnKind kind) {
    if (value.null) return {};
    // Example: -42 in an Integer column gives "-42".
    return holdsInteger(kind) ? std::to_string(value.integer) : value.bytes;
}

}  // namespace db
