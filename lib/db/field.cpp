/*
 * Fields read and write through their dataset rather than holding values. Reads ask the dataset
 * for the current row's value (or, with textAt, a cached row's) and let the subclass turn it into
 * text. Writes build a Value and pass it to the dataset's setFieldValue. checkColumn lets each
 * subclass refuse a column it cannot read, and the mismatch is raised through the dataset.
 */
#include "db/field.hpp"

#include "db/dataset.hpp"
#include "db/errors.hpp"

#include <cctype>
#include <charconv>
#include <cstring>

namespace db {

Field::Field(Dataset& dataset, std::string fieldName)
    : dataset_(dataset), fieldName_(std::move(fieldName)) {}

// No separator is added: dataset "tbl_quadro" and field "MEM_CODIGO" give "tbl_quadroMEM_CODIGO".
std::string Field::componentName() const { return dataset_.name() + fieldName_; }

std::string Field::text() const {
    const std::optional<Value> value = dataset_.currentValue(*this);
    return value ? formatValue(*value) : std::string();
}

std::string Field::textAt(int row) const {
    const std::optional<Value> value = dataset_.valueFor(*this, row);
    return value ? formatValue(*value) : std::string();
}

// A missing value (closed or empty dataset) counts as null, the same as a value flagged null.
bool Field::isNull() const {
    const std::optional<Value> value = dataset_.currentValue(*this);
    return !value || value->null;
}

void Field::clear() { store(Value{}); }

void Field::store(Value value) { dataset_.setFieldValue(*this, std::move(value)); }

void Field::raiseMismatch(const Column& column) const {
    dataset_.raise(base::format("Type mismatch for field '%s', expecting: %s actual: %s",
                                fieldName_.c_str(), kindName(), columnKindName(column.kind)));
}

std::optional<std::int32_t> IntegerField::value() const {
    const std::optional<Value> value = dataset().currentValue(*this);
    if (!value || value->null) return std::nullopt;
    // checkColumn accepts only SmallInt or Integer columns with scale 0, which is what makes this
    // narrowing to 32 bits hold for a bound column.
    return static_cast<std::int32_t>(value->integer);
}

std::string IntegerField::formatValue(const Value& value) const {
    if (value.null) return {};
    return std::to_string(value.integer);
}

void IntegerField::setText(std::string_view text) {
    if (text.empty()) {
        clear();
        return;
    }
    // Accept what a person types for a whole number: an optional sign and
    // digits, within 32 bits. Anything else is refused with the text quoted.
    std::string_view digits = text;
    // The sign is taken off here because from_chars accepts a leading '-' but never a '+'. Only
    // the digits go to the parser.
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    std::int64_t number = negative ? -magnitude : magnitude;
    // The digit test rejects a second sign, such as "--5", which from_chars would otherwise read
    // as a negative magnitude. "-2147483648" gives exactly INT32_MIN and is accepted; "2147483648"
    // and "12a" are refused.
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front())) ||
        error != std::errc() || end != digits.data() + digits.size() || number < INT32_MIN ||
        number > INT32_MAX) {
        throw EDatabaseError(base::format("'%.*s' is not a valid integer value for field '%s'",
                                          static_cast<int>(text.size()), text.data(),
                                          fieldName().c_str()));
    }
    Value value;
    value.null = false;
    value.integer = number;
    store(std::move(value));
}

void IntegerField::checkColumn(const Column& column) const {
    bool accepted = (column.kind == ColumnKind::SmallInt || column.kind == ColumnKind::Integer) &&
                    column.scale == 0;
    if (!accepted) {
        raiseMismatch(column);
    }
}

std::string StringField::formatValue(const Value& value) const {
    if (value.null) return {};
    // The client hands over a buffer; what counts is up to the first zero byte.
    std::size_t length = ::strnlen(value.bytes.data(), value.bytes.size());
    // A value longer than the field is an error here, not truncated. With size 20, 25 bytes before
    // the first zero byte throw.
    if (length > static_cast<std::size_t>(size_)) {
        throw EIBClientError(base::format("Size Mismatch - Field %s size is too small for data",
                                          fieldName().c_str()));
    }
    return value.bytes.substr(0, length);
}

void StringField::setText(std::string_view text) {
    Value value;
    value.null = false;
    // Writing truncates instead of refusing: with size 20, a 25-character text keeps its first 20.
    value.bytes = std::string(text.substr(0, static_cast<std::size_t>(size_)));
    store(std::move(value));
}

void StringField::checkColumn(const Column& column) const {
    if (column.kind != ColumnKind::String) {
        raiseMismatch(column);
    }
}

}  // namespace db
