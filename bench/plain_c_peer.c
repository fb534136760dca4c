/*
 * Runs the panel's reads directly on the Firebird C client API, as a benchmark peer. A session
 * holds one attachment and one transaction: cpeer_open builds the parameter block with dpb_of,
 * attaches and starts the transaction, and cpeer_close commits and detaches. Each select goes
 * through run, which prepares it into a 32-column XSQLDA, widens it in describe when needed,
 * fetches into per-column buffers and frees them with release.
 */
#include "bench/plain_c_peer.h"

#include <ibase.h>

#include <stdlib.h>
#include <string.h>

struct cpeer_session {
    isc_db_handle db;
    isc_tr_handle tr;
};

/* An error is present only when the first element is 1 and the second is nonzero. fb_interpret
   then writes the first message line into error, cut to size. Returns 1 for an error, 0 otherwise;
   error is untouched when there is none. */
static int failed(const ISC_STATUS* status, char* error, unsigned size) {
    if (status[0] != 1 || status[1] == 0) return 0;
    const ISC_STATUS* v = status;
    if (error && size) {
        error[0] = '\0';
        fb_interpret(error, size, &v);
    }
    return 1;
}

/* The block is a version byte, then for each of user and password that is not NULL a tag, a
   one-byte length and the bytes. A 6-character user and no password take 1 + 2 + 6 = 9 bytes.
   Returns -1 when a value exceeds 255 bytes or the block would exceed room. */
static short dpb_of(const cpeer_target* t, char* dpb, short room) {
    short n = 0;
    dpb[n++] = isc_dpb_version1;
    const char* items[2] = {t->user, t->password};
    const char codes[2] = {isc_dpb_user_name, isc_dpb_password};
    for (int i = 0; i < 2; ++i) {
        if (!items[i]) continue;
        size_t length = strlen(items[i]);
        if (length > 255 || n + 2 + (short)length > room) return -1;
        dpb[n++] = codes[i];
        dpb[n++] = (char)length;
        memcpy(dpb + n, items[i], length);
        n = (short)(n + length);
    }
    return n;
}

/* Output buffers for every column of a prepared select. */
static XSQLDA* describe(isc_stmt_handle* stmt, XSQLDA* first, ISC_STATUS* status) {
    XSQLDA* out = first;
    /* The prepare fills at most sqln columns but reports the real count in sqld, so a wider
       descriptor is allocated and described again. */
    if (out->sqld > out->sqln) {
        int n = out->sqld;
        out = (XSQLDA*)malloc(XSQLDA_LENGTH(n));
        out->version = SQLDA_VERSION1;
        out->sqln = (short)n;
        isc_dsql_describe(status, stmt, 3, out);
    }
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR* v = &out->sqlvar[i];
        /* The two extra bytes hold the length prefix that SQL_VARYING values carry ahead of their
           text. */
        v->sqldata = (char*)malloc((size_t)v->sqllen + 2);
        v->sqlind = (short*)malloc(sizeof(short));
    }
    return out;
}

static void release(XSQLDA* out, XSQLDA* first) {
    for (int i = 0; i < out->sqld; ++i) {
        free(out->sqlvar[i].sqldata);
        free(out->sqlvar[i].sqlind);
    }
    if (out != first) free(out);
    free(first);
}

static XSQLDA* new_sqlda(int n) {
    XSQLDA* d = (XSQLDA*)calloc(1, XSQLDA_LENGTH(n));
    d->version = SQLDA_VERSION1;
    d->sqln = (short)n;
    return d;
}

/* Prepares and opens select; fetches one row or all of them. */
static int run(isc_db_handle* db, isc_tr_handle* tr, const char* select, int all, long* rows,
               long* bytes, char* error, unsigned size) {
    ISC_STATUS_ARRAY status;
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(status, db, &stmt);
    if (failed(status, error, size)) return 1;
    XSQLDA* first = new_sqlda(32);
    isc_dsql_prepare(status, tr, &stmt, 0, select, 3, first);
    /* A failed prepare skips describe, so out stays NULL and only first is freed below. */
    XSQLDA* out = failed(status, error, size) ? NULL : describe(&stmt, first, status);
    int rc = 1;
    if (out && !failed(status, error, size)) {
        isc_dsql_execute(status, tr, &stmt, 3, NULL);
        if (!failed(status, error, size)) {
            long count = 0, data = 0;
            ISC_STATUS fetched;
            /* The fetch returns 0 for each row and 100 once the cursor is exhausted; any other
               value is read from status after the loop. */
            while ((fetched = isc_dsql_fetch(status, &stmt, 3, out)) == 0) {
                ++count;
                if (bytes) {
                    for (int i = 0; i < out->sqld; ++i) {
                        XSQLVAR* v = &out->sqlvar[i];
                        /* The low bit of sqltype marks a nullable column, and a negative indicator
                           means this row holds NULL, which adds nothing. A VARCHAR adds its actual
                           length from the prefix; other types add their declared width. */
                        if ((v->sqltype & 1) && *v->sqlind < 0) continue;
                        if ((v->sqltype & ~1) == SQL_VARYING)
                            data += *(unsigned short*)v->sqldata;
                        else
                            data += v->sqllen;
                    }
                }
                if (!all) break;
            }
            /* Stopping after one row leaves fetched at 0, which counts as success just as 100
               does. */
            rc = fetched == 0 || fetched == 100 ? 0 : failed(status, error, size);
            if (rows) *rows = count;
            if (bytes) *bytes = data;
        }
        release(out, first);
    } else {
        free(first);
    }
    /* The statement is dropped in every case; this status is not checked, so error keeps the
       earlier message. */
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    return rc;
}

cpeer_session* cpeer_open(const cpeer_target* t, char* error, unsigned size) {
    char dpb[600];
    short length = dpb_of(t, dpb, sizeof dpb);
    /* A block that does not fit fails without writing to error. */
    if (length < 0) return NULL;
    ISC_STATUS_ARRAY status;
    cpeer_session* s = (cpeer_session*)calloc(1, sizeof *s);
    isc_attach_database(status, 0, t->database, &s->db, length, dpb);
    if (failed(status, error, size)) {
        free(s);
        return NULL;
    }
    isc_start_transaction(status, &s->tr, 1, &s->db, 0, NULL);
    if (failed(status, error, size)) {
        isc_detach_database(status, &s->db);
        free(s);
        return NULL;
    }
    return s;
}

int cpeer_fetch_all(cpeer_session* s, const char* select, long* rows, long* bytes, char* error,
                    unsigned size) {
    return run(&s->db, &s->tr, select, 1, rows, bytes, error, size);
}

void cpeer_close(cpeer_session* s) {
    ISC_STATUS_ARRAY status;
    if (!s) return;
    isc_commit_transaction(status, &s->tr);
    isc_detach_database(status, &s->db);
    free(s);
}

int cpeer_refresh(const cpeer_target* t, const char* const* selects, int count, char* error,
                  unsigned size) {
    cpeer_session* s = cpeer_open(t, error, size);
    if (!s) return 1;
    int rc = 0;
    /* The loop stops at the first select that fails, and its message stays in error. */
    for (int i = 0; i < count && rc == 0; ++i)
        rc = run(&s->db, &s->tr, selects[i], 0, NULL, NULL, error, size);
    ISC_STATUS_ARRAY status;
    /* The commit runs even after a failed select. A commit or detach failure sets the result and
       error only when every select succeeded. */
    isc_commit_transaction(status, &s->tr);
    if (rc == 0 && failed(status, error, size)) rc = 1;
    isc_detach_database(status, &s->db);
    if (rc == 0 && failed(status, error, size)) rc = 1;
    free(s);
    return rc;
}
