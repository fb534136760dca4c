/*
 * Turns a failed client call's status vector into a thrown error. The text starts with the SQL
 * code's own message, then adds each status message that fb_interpret walks out of the vector. A
 * SQL code of -551 picks the role error type. raiseConnectionLost builds a status vector itself
 * and sends it down the same path.
 */
#include "db/status.hpp"

#include "db/client_library.hpp"
#include "db/errors.hpp"

#include <iberror.h>

namespace db {

namespace {
constexpr long kNoPermission = -551;
}

std::string statusText(ClientLibrary& client, const ISC_STATUS* status, long& sqlCode) {
    sqlCode = client.isc_sqlcode(status);

    char buffer[1024];
    // The buffer is emptied first so the text stays empty if the interpreter writes nothing for
    // this SQL code.
    buffer[0] = '\0';
    client.isc_sql_interprete(static_cast<short>(sqlCode), buffer, sizeof buffer);
    std::string text = buffer;

    const ISC_STATUS* cursor = status;
    for (;;) {
        buffer[0] = '\0';
        // fb_interpret moves cursor past each message it formats and returns that message's
        // length; zero or less means the vector is used up.
        ISC_LONG n = client.fb_interpret(buffer, sizeof buffer, &cursor);
        if (n <= 0) break;
        text += "\r\n";
        buffer[sizeof buffer - 1] = '\0';
        text += buffer;
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

void raiseStatus(ClientLibrary& client, const ISC_STATUS* status, std::source_location where) {
    long sqlCode = 0;
    std::string text = statusText(client, status, sqlCode);
    // The ISC code is taken only when the vector starts with isc_arg_gds (1); any other layout
    // reports 0.
    std::intptr_t iscCode = status[0] == 1 ? static_cast<std::intptr_t>(status[1]) : 0;
    if (sqlCode == kNoPermission)
        throw EIBInterBaseRoleError(std::move(text), sqlCode, iscCode, where);
    throw EIBInterBaseError(std::move(text), sqlCode, iscCode, where);
}

void raiseConnectionLost(ClientLibrary& client, std::source_location where) {
    const ISC_STATUS status[] = {isc_arg_gds, isc_net_read_err, isc_arg_end};
    raiseStatus(client, status, where);
}

}  // namespace db
