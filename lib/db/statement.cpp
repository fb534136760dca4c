/*
 * Wraps one DSQL statement of the client library and the buffers it reads and writes. prepare
 * allocates a handle, registers it with the transaction and prepares the text; describe then sizes
 * the output and input descriptor areas and gives every variable owned storage. Parameters are
 * bound into the input area, execute runs the statement in one of three ways by its type, fetch
 * moves the next row into the output buffers, and view or rawView read the current row from them.
 * handle_, cursorOpen_ and rowReadable_ say which of these steps have happened; the order is
 * prepare, bind, execute, fetch, read, and every client call runs under a NetworkWait.
 */
#include "db/statement.hpp"

#include "base/text.hpp"

#include "db/client_library.hpp"
#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/network_wait.hpp"
#include "db/status.hpp"
#include "db/transaction.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

namespace db {

std::string quoteIdentifier(std::string_view name, int dialect) {
    // Below dialect 3 the name is trimmed and upper-cased, not quoted; from dialect 3 it is
    // wrapped in double quotes with each inner quote doubled, so a"b becomes "a""b".
    if (dialect < 3) {
        name = base::trimmed(name);
        // An unquoted name can hold only ASCII letters, so the process's
        // locale must not change how it is cased.
        return base::upperCase(name);
    }
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// An XSQLDA with storage for every variable's data and null indicator.
struct Statement::Sqlda {
    // raw holds the descriptor area itself, data one buffer per variable, indicators one null flag
    // per variable.
    std::unique_ptr<char[]> raw;
    std::vector<std::unique_ptr<char[]>> data;
    std::unique_ptr<short[]> indicators;

    XSQLDA* get() const noexcept { return reinterpret_cast<XSQLDA*>(raw.get()); }
    // sqld is how many variables the server described, which can exceed sqln, the room allocated.
    int count() const noexcept { return raw ? get()->sqld : 0; }
    XSQLVAR& var(int i) const noexcept { return get()->sqlvar[i]; }

    void allocate(int n) {
        // Room for at least one variable; the old buffers are dropped because they belonged to the
        // old variables.
        n = std::max(n, 1);
        raw = std::make_unique<char[]>(XSQLDA_LENGTH(n));
        get()->version = SQLDA_VERSION1;
        get()->sqln = static_cast<ISC_SHORT>(n);
        data.clear();
        indicators.reset();
    }

    // Gives each described variable a buffer the size the server asks for.
    void allocateBuffers() {
        int n = count();
        data.resize(static_cast<std::size_t>(n));
        // Never a zero-length array, even with no variables.
        indicators = std::make_unique<short[]>(static_cast<std::size_t>(std::max(n, 1)));
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = var(i);
            // sqllen plus two for a VARYING's length prefix, and never below 8 bytes.
            std::size_t size = static_cast<std::size_t>(std::max<int>(v.sqllen, 0)) + 2;
            data[i] = std::make_unique<char[]>(std::max<std::size_t>(size, 8));
            v.sqldata = data[i].get();
            v.sqlind = &indicators[i];
        }
    }
};

namespace {

// The low bit of sqltype marks a nullable variable; masking it off leaves the type.
short baseType(const XSQLVAR& v) noexcept { return static_cast<short>(v.sqltype & ~1); }

ColumnKind kindOf(const XSQLVAR& v) noexcept {
    switch (baseType(v)) {
    // Any nonzero scale makes an integer type a BCD column, whatever its width.
    case SQL_SHORT: return v.sqlscale == 0 ? ColumnKind::SmallInt : ColumnKind::BCD;
    case SQL_LONG: return v.sqlscale == 0 ? ColumnKind::Integer : ColumnKind::BCD;
    case SQL_INT64: return v.sqlscale == 0 ? ColumnKind::LargeInt : ColumnKind::BCD;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ColumnKind::Float;
    case SQL_TEXT:
    case SQL_VARYING: return ColumnKind::String;
    case SQL_TYPE_DATE: return ColumnKind::Date;
    case SQL_TYPE_TIME: return ColumnKind::Time;
    case SQL_TIMESTAMP: return ColumnKind::DateTime;
    // Blob subtype 1 is a text blob, shown as a memo.
    case SQL_BLOB: return v.sqlsubtype == 1 ? ColumnKind::Memo : ColumnKind::Blob;
    case SQL_BOOLEAN: return ColumnKind::Boolean;
    default: return ColumnKind::Unknown;
    }
}

std::string_view upToZero(const char* data, std::size_t length) {
    const void* zero = std::memchr(data, 0, length);
    // A CHAR value ends at its first zero byte; without one the full length is kept.
    if (zero) length = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
    return std::string_view(data, length);
}

std::string scaledText(std::int64_t value, int scale) {
    bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::size_t decimals = static_cast<std::size_t>(-scale);
    std::string digits = std::to_string(magnitude);
    // Pads so at least one digit stands before the point. Example: value 5, scale -3 gives "5",
    // padded to "0005", point 1, result "0.005"; value -1234, scale -2 gives "-12.34". The scale
    // is expected below zero.
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    const std::size_t point = digits.size() - decimals;
    // Appended piece by piece into a fresh string: GCC 12 at -O3 reports a
    // false overlap (-Wrestrict) for "-" + digits and for inserting the point.
    std::string out;
    out.reserve(digits.size() + 2);
    if (negative) out.push_back('-');
    out.append(digits, 0, point);
    out.push_back('.');
    out.append(digits, point, decimals);
    return out;
}

template <typename T>
T read(const char* p) noexcept {
    T v;
    // memcpy reads from a byte buffer of any alignment without breaking aliasing rules.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The answer to an information request: the item's number, a two-byte
// length, then the value.
int infoInteger(ClientLibrary& client, const char* buffer, std::size_t size, char item,
                int missing) {
    // missing is returned when the buffer is too short, holds another item, or gives a length
    // outside 1 to 4 or past the buffer's end.
    if (size < 3 || buffer[0] != item) return missing;
    int length = client.isc_vax_integer(buffer + 1, 2);
    if (length <= 0 || length > 4 || static_cast<std::size_t>(3 + length) > size) return missing;
    return client.isc_vax_integer(buffer + 3, static_cast<short>(length));
}

}  // namespace

Statement::Statement(Connection& connection, Transaction& transaction)
    : connection_(connection), transaction_(&transaction) {}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
    // Freed with DSQL_drop, which gives up the handle; errors are ignored because release cannot
    // throw. Without a handle only the flags are reset.
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status{};
        NetworkWait wait(connection_);
        connection_.client().isc_dsql_free_statement(status, &handle_, DSQL_drop);
        handle_ = 0;
        transaction_->removeStatement(this, {});
    }
    cursorOpen_ = false;
    rowReadable_ = false;
}

void Statement::prepare(std::string_view sql) {
    // Any earlier statement is freed first, so one object can be prepared again and again.
    release();
    if (!connection_.connected()) throw EIBClientError("Database not open");
    if (!transaction_->inProgress()) throw EIBClientError("Transaction not active");

    ClientLibrary& client = connection_.client();
    ISC_STATUS_ARRAY status{};
    sql_ = std::string(sql);
    NetworkWait wait(connection_);
    client.isc_dsql_allocate_statement(status, connection_.handle(), &handle_);
    checkStatus(client, status);
    // Registered right after allocation so the release in the catch block has a matching entry to
    // remove.
    transaction_->addStatement(this, {});
    try {
        auto dialect = static_cast<unsigned short>(connection_.sqlDialect());
        out_ = std::make_unique<Sqlda>();
        // Room for 16 columns at first; describe grows the area when the server describes more.
        out_->allocate(16);
        // A length of 0 means "up to the terminating zero" to the client.
        auto length = static_cast<unsigned short>(
            sql_.size() <= std::numeric_limits<unsigned short>::max() ? sql_.size() : 0);
        client.isc_dsql_prepare(status, transaction_->handle(), &handle_, length, sql_.c_str(),
                                dialect, out_->get());
        checkStatus(client, status);
        describe();
    } catch (...) {
        // On failure the handle is freed and unregistered, leaving the statement unprepared.
        release();
        throw;
    }
}

void Statement::describe() {
    ClientLibrary& client = connection_.client();
    ISC_STATUS_ARRAY status{};
    auto dialect = static_cast<unsigned short>(connection_.sqlDialect());

    // Example: a select of 20 columns reports sqld 20 against sqln 16, so the area is reallocated
    // for 20 and described again.
    if (out_->get()->sqld > out_->get()->sqln) {
        out_->allocate(out_->get()->sqld);
        client.isc_dsql_describe(status, &handle_, dialect, out_->get());
        checkStatus(client, status);
    }
    out_->allocateBuffers();

    in_ = std::make_unique<Sqlda>();
    in_->allocate(16);
    client.isc_dsql_describe_bind(status, &handle_, dialect, in_->get());
    checkStatus(client, status);
    // Same two-step sizing for parameters, starting from room for 16.
    if (in_->get()->sqld > in_->get()->sqln) {
        in_->allocate(in_->get()->sqld);
        client.isc_dsql_describe_bind(status, &handle_, dialect, in_->get());
        checkStatus(client, status);
    }
    in_->allocateBuffers();
    // Every parameter starts null, so one never set sends a null.
    for (int i = 0; i < in_->count(); ++i) setNull(i);

    const char items[] = {isc_info_sql_stmt_type};
    char buffer[16] = {};
    client.isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
    checkStatus(client, status);
    // The statement type chooses execute's path; 0 when the answer is missing.
    type_ = infoInteger(client, buffer, sizeof buffer, isc_info_sql_stmt_type, 0);
}

// 0 when the statement is not prepared, so columns() then returns an empty list.
int Statement::columnCount() const noexcept { return out_ && prepared() ? out_->count() : 0; }

std::vector<Column> Statement::columns() const {
    std::vector<Column> list;
    for (int i = 0; i < columnCount(); ++i) {
        const XSQLVAR& v = out_->var(i);
        Column c;
        c.name.assign(v.aliasname,
                      static_cast<std::size_t>(std::max<short>(v.aliasname_length, 0)));
        c.kind = kindOf(v);
        c.scale = v.sqlscale;
        c.length = v.sqllen;
        c.fixedChar = baseType(v) == SQL_TEXT;
        // A clear low bit means the column cannot hold null.
        c.required = (v.sqltype & 1) == 0;
        list.push_back(std::move(c));
    }
    return list;
}

int Statement::paramCount() const noexcept { return in_ && prepared() ? in_->count() : 0; }

void Statement::checkIndex(int index, int count) const {
    if (index < 0 || index >= count)
        throw base::EListError(base::format("List index out of bounds (%d)", index));
}

void Statement::bindParam(int index, short sqlType, const void* data, std::size_t length) {
    checkIndex(index, paramCount());
    // The length must fit sqllen, a short.
    if (length > static_cast<std::size_t>(std::numeric_limits<ISC_SHORT>::max()))
        throw EIBClientError("Parameter value too long");
    XSQLVAR& p = in_->var(index);
    short described = baseType(p);
    bool described_text = described == SQL_TEXT || described == SQL_VARYING;
    // A fresh buffer replaces the described one, and the given type replaces the described type
    // with scale 0; the or with 1 keeps the variable nullable so the indicator is read, and
    // indicator 0 marks it present.
    in_->data[index] = std::make_unique<char[]>(std::max<std::size_t>(length, 8));
    std::memcpy(in_->data[index].get(), data, length);
    p.sqldata = in_->data[index].get();
    p.sqltype = static_cast<ISC_SHORT>(sqlType | 1);
    p.sqlscale = 0;
    p.sqllen = static_cast<ISC_SHORT>(length);
    // For text the subtype is the character set: keep the parameter's own.
    if (sqlType != SQL_TEXT || !described_text) p.sqlsubtype = 0;
    in_->indicators[index] = 0;
}

void Statement::setNull(int index) {
    checkIndex(index, paramCount());
    XSQLVAR& p = in_->var(index);
    // Sets the nullable bit so the -1 indicator is honoured.
    p.sqltype = static_cast<ISC_SHORT>(p.sqltype | 1);
    in_->indicators[index] = -1;
}

void Statement::setInteger(int index, std::int64_t value) {
    bindParam(index, SQL_INT64, &value, sizeof value);
}

void Statement::setBytes(int index, std::string_view bytes) {
    bindParam(index, SQL_TEXT, bytes.data(), bytes.size());
}

void Statement::setValue(int index, const Value& value, ColumnKind kind) {
    if (value.null)
        setNull(index);
    else if (holdsInteger(kind))
        setInteger(index, value.integer);
    else
        setBytes(index, value.bytes);
}

void Statement::execute() {
    if (!prepared()) throw EIBClientError("Statement not prepared");
    if (!transaction_->inProgress()) throw EIBClientError("Transaction not active");
    // Any open cursor is closed first, so executing again starts from the first row.
    closeCursor();
    ClientLibrary& client = connection_.client();
    ISC_STATUS_ARRAY status{};
    auto dialect = static_cast<unsigned short>(connection_.sqlDialect());
    // With no parameters no input area is passed.
    XSQLDA* in = paramCount() > 0 ? in_->get() : nullptr;
    NetworkWait wait(connection_);
    // A select only opens a cursor and rows come through fetch; any other statement with output
    // columns returns its one row straight into the output area, readable without fetch.
    if (type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd) {
        client.isc_dsql_execute(status, transaction_->handle(), &handle_, dialect, in);
        checkStatus(client, status);
        cursorOpen_ = true;
    } else if (columnCount() > 0) {
        client.isc_dsql_execute2(status, transaction_->handle(), &handle_, dialect, in,
                                 out_->get());
        checkStatus(client, status);
        rowReadable_ = true;
    } else {
        client.isc_dsql_execute(status, transaction_->handle(), &handle_, dialect, in);
        checkStatus(client, status);
    }
}

bool Statement::fetch() {
    if (!cursorOpen_) return false;
    ClientLibrary& client = connection_.client();
    ISC_STATUS_ARRAY status{};
    auto dialect = static_cast<unsigned short>(connection_.sqlDialect());
    ISC_STATUS result;
    {
        NetworkWait wait(connection_);
        result = client.isc_dsql_fetch(status, &handle_, dialect, out_->get());
    }
    // 100 means no more rows: the cursor is closed and the status is not checked.
    if (result == 100) {
        closeCursor();
        return false;
    }
    checkStatus(client, status);
    rowReadable_ = true;
    return true;
}

void Statement::closeCursor() noexcept {
    // DSQL_close ends the cursor but keeps the prepared handle, unlike release.
    if (cursorOpen_ && handle_ != 0) {
        ISC_STATUS_ARRAY status{};
        NetworkWait wait(connection_);
        connection_.client().isc_dsql_free_statement(status, &handle_, DSQL_close);
    }
    cursorOpen_ = false;
    rowReadable_ = false;
}

Value Statement::value(int column) const {
    // The bytes are copied, so the result outlives both the scratch string and the row buffers.
    std::string scratch;
    const ValueView v = view(column, scratch);
    Value r;
    r.null = v.null;
    r.integer = v.integer;
    r.bytes.assign(v.bytes);
    return r;
}

// The view's bytes point into the output buffers, valid until the next fetch, or into scratch,
// valid until scratch is next written. It is null when no row is readable or the indicator is
// negative.
ValueView Statement::view(int column, std::string& scratch) const {
    checkIndex(column, columnCount());
    ValueView r;
    if (!rowReadable_) return r;
    const XSQLVAR& v = out_->var(column);
    if ((v.sqltype & 1) && *v.sqlind < 0) return r;
    r.null = false;
    const char* p = v.sqldata;
    ClientLibrary& client = connection_.client();
    auto text = [&scratch, &r](std::string formatted) {
        scratch = std::move(formatted);
        r.bytes = scratch;
    };
    switch (baseType(v)) {
    case SQL_SHORT: r.integer = read<std::int16_t>(p); break;
    case SQL_LONG: r.integer = read<std::int32_t>(p); break;
    case SQL_INT64: r.integer = read<std::int64_t>(p); break;
    // CHAR data fills sqllen bytes and is cut at a zero byte if one comes first.
    case SQL_TEXT: r.bytes = upToZero(p, static_cast<std::size_t>(v.sqllen)); break;
    case SQL_VARYING: {
        // A VARYING starts with a two-byte length, clamped to sqllen before use.
        auto length =
            std::min<std::size_t>(read<std::uint16_t>(p), static_cast<std::size_t>(v.sqllen));
        r.bytes = upToZero(p + 2, length);
        break;
    }
    // 9 and 17 significant digits are enough to give back the same float and double.
    case SQL_FLOAT: text(base::format("%.9g", static_cast<double>(read<float>(p)))); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: text(base::format("%.17g", read<double>(p))); break;
    case SQL_TYPE_DATE: {
        std::tm t{};
        auto d = read<ISC_DATE>(p);
        client.isc_decode_sql_date(&d, &t);
        text(base::format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
        break;
    }
    case SQL_TYPE_TIME: {
        std::tm t{};
        auto d = read<ISC_TIME>(p);
        client.isc_decode_sql_time(&d, &t);
        // d % 10000 keeps the ten-thousandths of a second, which the tm fields drop.
        text(base::format("%02d:%02d:%02d.%04u", t.tm_hour, t.tm_min, t.tm_sec,
                          static_cast<unsigned>(d % 10000)));
        break;
    }
    case SQL_TIMESTAMP: {
        std::tm t{};
        auto d = read<ISC_TIMESTAMP>(p);
        client.isc_decode_timestamp(&d, &t);
        text(base::format("%04d-%02d-%02d %02d:%02d:%02d.%04u", t.tm_year + 1900, t.tm_mon + 1,
                          t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                          static_cast<unsigned>(d.timestamp_time % 10000)));
        break;
    }
    case SQL_BOOLEAN:
        r.integer = read<unsigned char>(p) != 0;
        // A boolean carries both forms: 1 or 0 in integer and the matching text in bytes.
        r.bytes = r.integer ? "True" : "False";
        break;
    default: break;  // blobs and arrays: no field here reads them
    }
    // Scaled integers get decimal text while integer keeps the unscaled value. Example: 12.34 at
    // scale -2 arrives as 1234, giving integer 1234 and bytes "12.34".
    if (v.sqlscale != 0 &&
        (baseType(v) == SQL_SHORT || baseType(v) == SQL_LONG || baseType(v) == SQL_INT64))
        text(scaledText(r.integer, v.sqlscale));
    return r;
}

std::string Statement::rawBytes(int column) const { return std::string(rawView(column)); }

// The undecoded bytes, used for the row key: no zero-trimming, and for types other than VARYING
// the full sqllen. They point into the output buffer and are valid until the next fetch.
std::string_view Statement::rawView(int column) const {
    checkIndex(column, columnCount());
    if (!rowReadable_) return {};
    const XSQLVAR& v = out_->var(column);
    if ((v.sqltype & 1) && *v.sqlind < 0) return {};
    if (baseType(v) == SQL_VARYING) {
        auto length = std::min<std::size_t>(read<std::uint16_t>(v.sqldata),
                                            static_cast<std::size_t>(v.sqllen));
        return std::string_view(v.sqldata + 2, length);
    }
    return std::string_view(v.sqldata, static_cast<std::size_t>(v.sqllen));
}

}  // namespace db
