#pragma once
// Turns a failed client call's status vector into the error the caller sees.

#include <ibase.h>

#include <source_location>
#include <string>

namespace db {

class ClientLibrary;

// True when the client call that filled status failed: a status vector
// starts with 1 (isc_arg_gds) and a nonzero error code; {1, 0} is success.
inline bool failed(const ISC_STATUS* status) noexcept { return status[0] == 1 && status[1] != 0; }

// The text of a server error: the SQL error message for the status's SQL
// code, a line break, then each status message on a line of its own, with a
// final full stop removed. sqlCode receives the SQL code.
std::string statusText(ClientLibrary& client, const ISC_STATUS* status, long& sqlCode);

// Raises EIBInterBaseError (EIBInterBaseRoleError for SQL code -551).
[[noreturn]] void raiseStatus(ClientLibrary& client, const ISC_STATUS* status,
                              std::source_location where = std::source_location::current());

// Raises the client's own error for a connection whose answer never came
// (the one an aborted call returns).
[[noreturn]] void raiseConnectionLost(ClientLibrary& client,
                                      std::source_location where = std::source_location::current());

// Raises when the call whose status this is failed.
inline void checkStatus(ClientLibrary& client, const ISC_STATUS* status,
                        std::source_location where = std::source_location::current()) {
    if (failed(status)) raiseStatus(client, status, where);
}

}  // namespace db
