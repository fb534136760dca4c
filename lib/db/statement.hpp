#pragma once
// One prepared SQL statement on a connection, inside a transaction. The
// statement handle is released when the transaction ends (or the object
// goes), so a statement must be prepared again in each new transaction.
// Values travel only as parameters: the text of a statement is the caller's
// own, with names written by quoteIdentifier.

#include "db/record.hpp"
#include "db/row_cache.hpp"

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Connection;
class Transaction;

// A name written into SQL for the client dialect: in dialect 3 between
// double quotes with inner double quotes doubled (letter case kept); in
// dialect 1 trimmed and upper-cased, unquoted.
std::string quoteIdentifier(std::string_view name, int dialect);

class Statement {
public:
    Statement(Connection& connection, Transaction& transaction);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Connection& connection() const noexcept { return connection_; }
    Transaction& transaction() const noexcept { return *transaction_; }

    // Prepares with the connection's client dialect and describes the
    // columns and parameters. The transaction must be in progress.
    void prepare(std::string_view sql);
    bool prepared() const noexcept { return handle_ != 0; }
    const std::string& sql() const noexcept { return sql_; }
    // Frees the server's statement; never fails.
    void release() noexcept;
    // isc_info_sql_stmt_* of the prepared statement.
    int type() const noexcept { return type_; }

    // Result columns, as described at prepare.
    int columnCount() const noexcept;
    std::vector<Column> columns() const;

    // Parameters, by position from 0. Values are converted by the server to
    // the parameter's type.
    int paramCount() const noexcept;
    void setNull(int index);
    void setInteger(int index, std::int64_t value);
    void setBytes(int index, std::string_view bytes);
    // An integer kind binds Value::integer, any other kind Value::bytes.
    void setValue(int index, const Value& value, ColumnKind kind);

    // Runs the statement: a select opens its cursor; a statement that
    // returns one row (RETURNING, EXECUTE PROCEDURE) makes it readable.
    void execute();
    // Next row of an open cursor; false at the end, which closes the cursor.
    bool fetch();
    bool cursorOpen() const noexcept { return cursorOpen_; }
    void closeCursor() noexcept;

    // The current row's value of a column: integers of every width in
    // Value::integer, CHAR and VARCHAR bytes as delivered (up to a zero
    // byte), other kinds as text.
    Value value(int column) const;
    // The same without copying: the bytes stay valid until the next fetch,
    // or lie in scratch for kinds that are turned into text.
    ValueView view(int column, std::string& scratch) const;
    // The column's bytes as delivered, for row keys.
    std::string rawBytes(int column) const;
    std::string_view rawView(int column) const;

private:
    struct Sqlda;
    void describe();
    void bindParam(int index, short sqlType, const void* data, std::size_t length);
    void checkIndex(int index, int count) const;

    Connection& connection_;
    Transaction* transaction_;
    isc_stmt_handle handle_ = 0;
    std::string sql_;
    int type_ = 0;
    bool cursorOpen_ = false;
    bool rowReadable_ = false;
    std::unique_ptr<Sqlda> out_;
    std::unique_ptr<Sqlda> in_;
};

}  // namespace db
