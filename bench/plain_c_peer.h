/* The obvious alternative to the panel's data layer: plain C on the
 * Firebird client library, doing the same work with nothing in between. */
#ifndef PAINEL_BENCH_PLAIN_C_PEER_H
#define PAINEL_BENCH_PLAIN_C_PEER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* database; /* connection string or local path */
    const char* user;
    const char* password; /* NULL for none (embedded) */
} cpeer_target;

/* One refresh: attach, start a snapshot transaction, run each select and
 * fetch its first row, commit, detach. 0 on success; otherwise the server's
 * first status line is in error. */
int cpeer_refresh(const cpeer_target* target, const char* const* selects, int count, char* error,
                  unsigned errorSize);

/* Attached with a transaction started: prepare, run and fetch every row of
 * select. rows gets the row count, bytes the size of the values as the
 * server delivered them (integers at their width, text at its length). */
typedef struct cpeer_session cpeer_session;
cpeer_session* cpeer_open(const cpeer_target* target, char* error, unsigned errorSize);
int cpeer_fetch_all(cpeer_session* session, const char* select, long* rows, long* bytes,
                    char* error, unsigned errorSize);
void cpeer_close(cpeer_session* session);

#ifdef __cplusplus
}
#endif

#endif
