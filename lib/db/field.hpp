#pragma once
// Persistent fields: the named, typed views of one column that code and
// controls read. A field binds to its column by name at every open, and
// reads the value of the dataset's current row (or of the edit buffer).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

class Dataset;
struct Column;
struct Value;

enum class FieldKind { Integer, String };

class Field {
public:
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    // The column's name, e.g. "MEM_CODIGO".
    const std::string& fieldName() const noexcept { return fieldName_; }
    // The component's name: dataset name plus field name, e.g. "tbl_quadroMEM_CODIGO".
    std::string componentName() const;
    Dataset& dataset() const noexcept { return dataset_; }
    virtual FieldKind fieldKind() const noexcept = 0;
    // Kind name as the type-mismatch message spells it ("Integer", "String").
    virtual const char* kindName() const noexcept = 0;
    bool required() const noexcept { return required_; }
    void setRequired(bool required) noexcept { required_ = required; }
    bool numeric() const noexcept { return fieldKind() == FieldKind::Integer; }

    // The value of the current row as text; empty for no value and for a
    // closed or empty dataset. Only a string longer than the field fails.
    std::string text() const;
    // The same for any fetched row, by its index in the dataset's cache.
    std::string textAt(int row) const;
    bool isNull() const;

    // Writes text into the row being edited; the dataset must be editing.
    virtual void setText(std::string_view text) = 0;
    void clear();

    // Column index in the dataset's column list while open, -1 otherwise.
    int columnIndex() const noexcept { return column_; }

protected:
    Field(Dataset& dataset, std::string fieldName);
    virtual std::string formatValue(const Value& value) const = 0;

    // The column must be of a kind this field accepts; throws the mismatch error.
    virtual void checkColumn(const Column& column) const = 0;
    [[noreturn]] void raiseMismatch(const Column& column) const;
    // Puts a value into the row being edited.
    void store(Value value);

private:
    friend class Dataset;
    Dataset& dataset_;
    std::string fieldName_;
    bool required_ = false;
    int column_ = -1;
};

class IntegerField final : public Field {
public:
    IntegerField(Dataset& dataset, std::string fieldName) : Field(dataset, std::move(fieldName)) {}
    FieldKind fieldKind() const noexcept override { return FieldKind::Integer; }
    const char* kindName() const noexcept override { return "Integer"; }
    std::optional<std::int32_t> value() const;
    void setText(std::string_view text) override;

protected:
    std::string formatValue(const Value& value) const override;
    void checkColumn(const Column& column) const override;
};

class StringField final : public Field {
public:
    // A string field with no size given holds 20 characters.
    StringField(Dataset& dataset, std::string fieldName, int size = 20)
        : Field(dataset, std::move(fieldName)), size_(size) {}
    FieldKind fieldKind() const noexcept override { return FieldKind::String; }
    const char* kindName() const noexcept override { return "String"; }
    int size() const noexcept { return size_; }
    void setText(std::string_view text) override;

protected:
    std::string formatValue(const Value& value) const override;
    void checkColumn(const Column& column) const override;

private:
    int size_;
};

}  // namespace db
