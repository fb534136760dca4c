// A client library whose answers a test scripts: it attaches, starts and
// ends transactions without a database, and fails the calls it is told to.
// It lets tests reach what a real server does only in rare trouble: a
// rejected commit or detach, a server that does not report its dialect.

#include <ibase.h>

#include <cstring>

extern "C" {

// Must stay identical to the declaration in scripted_client_test.cpp, which reads this object
// through dlsym.
struct ScriptedClient {
    int failCommit;     // isc_commit_transaction fails
    int failDetach;     // isc_detach_database fails
    int reportDialect;  // 0: isc_database_info reports nothing
    int commits, rollbacks, detaches;
};

// Exported with default visibility so dlsym finds it by name. It starts with no failures, dialect
// 3 and zero counts.
__attribute__((visibility("default"))) ScriptedClient scripted_client = {0, 0, 3, 0, 0, 0};

namespace {

// Writes the shortest success vector: isc_arg_gds with code 0, then the end marker.
void ok(ISC_STATUS* status) {
    status[0] = isc_arg_gds;
    status[1] = 0;
    status[2] = isc_arg_end;
}

// Two status codes, so the text has two status lines.
ISC_STATUS fail(ISC_STATUS* status) {
    // The caller's status array must hold at least five entries. Returning the first code makes
    // every failing call return nonzero.
    status[0] = isc_arg_gds;
    status[1] = isc_network_error;
    status[2] = isc_arg_gds;
    status[3] = isc_net_read_err;
    status[4] = isc_arg_end;
    return status[1];
}

}  // namespace

// Every attach succeeds and returns a nonzero handle; the name and parameter buffer are ignored.
ISC_STATUS isc_attach_database(ISC_STATUS* status, short, const ISC_SCHAR*, isc_db_handle* db,
                               short, const ISC_SCHAR*) {
    *db = 1;
    ok(status);
    return 0;
}

// Behaves like attach, for a created database.
ISC_STATUS isc_create_database(ISC_STATUS* status, short, const ISC_SCHAR*, isc_db_handle* db,
                               short, const ISC_SCHAR*, short) {
    *db = 1;
    ok(status);
    return 0;
}

ISC_STATUS isc_detach_database(ISC_STATUS* status, isc_db_handle* db) {
    // Counted before the check, so a failed detach still counts. On failure the handle is left
    // set, so the caller can try again.
    ++scripted_client.detaches;
    if (scripted_client.failDetach) return fail(status);
    *db = 0;
    ok(status);
    return 0;
}

ISC_STATUS isc_database_info(ISC_STATUS* status, isc_db_handle*, short, const ISC_SCHAR*,
                             short length, ISC_SCHAR* buffer) {
    // Zeroes the whole reply first, so no stale bytes follow the items.
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    if (scripted_client.reportDialect) {
        // One item: its tag, a two-byte length read low byte first (1, 0 means one byte), then
        // that byte. With reportDialect 3 the reply is tag, 1, 0, 3, end.
        buffer[0] = isc_info_db_sql_dialect;
        buffer[1] = 1;
        buffer[2] = 0;
        buffer[3] = static_cast<ISC_SCHAR>(scripted_client.reportDialect);
        buffer[4] = isc_info_end;
    } else {
        // With reportDialect 0 the reply holds no items.
        buffer[0] = isc_info_end;
    }
    ok(status);
    return 0;
}

// Every start succeeds and hands back a fixed nonzero handle.
ISC_STATUS isc_start_multiple(ISC_STATUS* status, isc_tr_handle* tr, short, void*) {
    *tr = 7;
    ok(status);
    return 0;
}

ISC_STATUS isc_commit_transaction(ISC_STATUS* status, isc_tr_handle* tr) {
    // Counted before the check. On failure the handle stays set, so the transaction can still be
    // rolled back.
    ++scripted_client.commits;
    if (scripted_client.failCommit) return fail(status);
    *tr = 0;
    ok(status);
    return 0;
}

ISC_STATUS isc_rollback_transaction(ISC_STATUS* status, isc_tr_handle* tr) {
    // Rollback never fails and always clears the handle.
    ++scripted_client.rollbacks;
    *tr = 0;
    ok(status);
    return 0;
}

// Any vector whose first code is nonzero maps to -902, the value the tests expect.
ISC_LONG isc_sqlcode(const ISC_STATUS* status) { return status[1] ? -902 : 0; }

void isc_sql_interprete(short, ISC_SCHAR* buffer, short length) {
    // Copies one fixed message and terminates it within `length` bytes.
    std::strncpy(buffer, "Scripted SQL message", static_cast<std::size_t>(length));
    buffer[length - 1] = '\0';
}

// Each call turns one code into one line and advances the vector by two entries, so the two codes
// written by fail() give two lines. It returns 0 at the end marker or at a zero code.
ISC_LONG fb_interpret(ISC_SCHAR* buffer, unsigned length, const ISC_STATUS** vector) {
    const ISC_STATUS* v = *vector;
    if (v[0] != isc_arg_gds || v[1] == 0) return 0;
    // The second line carries a full stop, which the message the test expects does not show.
    const char* text = v[1] == isc_network_error ? "first status line" : "second status line.";
    std::strncpy(buffer, text, length);
    buffer[length - 1] = '\0';
    *vector = v + 2;
    return static_cast<ISC_LONG>(std::strlen(buffer));
}

// Assembles the bytes low byte first. For example, bytes 3, 0 with length 2 give 3 + 0 * 256 = 3.
ISC_LONG isc_vax_integer(const ISC_SCHAR* p, short length) {
    ISC_LONG value = 0;
    for (short i = 0; i < length; ++i)
        value |= static_cast<ISC_LONG>(static_cast<unsigned char>(p[i])) << (8 * i);
    return value;
}

// Statements are not scripted: every call fails.
ISC_STATUS isc_dsql_allocate_statement(ISC_STATUS* status, isc_db_handle*, isc_stmt_handle*) {
    return fail(status);
}
ISC_STATUS isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                            const ISC_SCHAR*, unsigned short, XSQLDA*) {
    return fail(status);
}
ISC_STATUS isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle*, unsigned short, XSQLDA*) {
    return fail(status);
}
ISC_STATUS isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle*, unsigned short, XSQLDA*) {
    return fail(status);
}
ISC_STATUS isc_dsql_sql_info(ISC_STATUS* status, isc_stmt_handle*, short, const ISC_SCHAR*, short,
                             ISC_SCHAR*) {
    return fail(status);
}
ISC_STATUS isc_dsql_execute(ISC_STATUS* status, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                            const XSQLDA*) {
    return fail(status);
}
ISC_STATUS isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                             const XSQLDA*, const XSQLDA*) {
    return fail(status);
}
ISC_STATUS isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle*, unsigned short, const XSQLDA*) {
    return fail(status);
}
// Freeing a statement is the only statement call that succeeds.
ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle*, unsigned short) {
    ok(status);
    return 0;
}
// The date and time decoders leave their output untouched.
void isc_decode_sql_date(const ISC_DATE*, void*) {}
void isc_decode_sql_time(const ISC_TIME*, void*) {}
void isc_decode_timestamp(const ISC_TIMESTAMP*, void*) {}

}  // extern "C"
