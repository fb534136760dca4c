#pragma once
// The Firebird client library, loaded at run time by file name. Every entry
// point the database layer calls is resolved once, when the library is first
// loaded; the library then stays loaded for the life of the process.

#include <ibase.h>

#include <string>

namespace db {

// The entry points used, in one list so loading and declaring cannot drift.
#define PAINEL_FB_ENTRY_POINTS(X)  \
    X(isc_attach_database)         \
    X(isc_create_database)         \
    X(isc_detach_database)         \
    X(isc_database_info)           \
    X(isc_start_multiple)          \
    X(isc_commit_transaction)      \
    X(isc_rollback_transaction)    \
    X(isc_sqlcode)                 \
    X(isc_sql_interprete)          \
    X(fb_interpret)                \
    X(isc_vax_integer)             \
    X(isc_dsql_allocate_statement) \
    X(isc_dsql_prepare)            \
    X(isc_dsql_describe)           \
    X(isc_dsql_describe_bind)      \
    X(isc_dsql_sql_info)           \
    X(isc_dsql_execute)            \
    X(isc_dsql_execute2)           \
    X(isc_dsql_fetch)              \
    X(isc_dsql_free_statement)     \
    X(isc_decode_sql_date)         \
    X(isc_decode_sql_time)         \
    X(isc_decode_timestamp)

class ClientLibrary {
public:
    // The library of that file name, loading it on first use. Fails with
    // EIBClientError when the file cannot be loaded and with base::EOSError
    // when it lacks an entry point; a failed load is tried again next time.
    static ClientLibrary& load(const std::string& fileName);

    const std::string& fileName() const noexcept { return fileName_; }

    // Ends every loaded library's work (open attachments included) within
    // timeoutMs, once; what a process calls after its own orderly close and
    // before it exits. Later calls do nothing.
    static void shutdownAll(unsigned timeoutMs) noexcept;

#define PAINEL_FB_DECLARE(name) decltype(&::name) name = nullptr;
    PAINEL_FB_ENTRY_POINTS(PAINEL_FB_DECLARE)
#undef PAINEL_FB_DECLARE
    // Optional: null when the library lacks them.
    decltype(&::fb_shutdown) fb_shutdown = nullptr;
    decltype(&::fb_shutdown_callback) fb_shutdown_callback = nullptr;
    // Ends a stalled call from another thread (see network_wait.hpp).
    decltype(&::fb_cancel_operation) fb_cancel_operation = nullptr;

    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

private:
    explicit ClientLibrary(std::string fileName) : fileName_(std::move(fileName)) {}
    std::string fileName_;
    bool shutDown_ = false;
};

}  // namespace db
