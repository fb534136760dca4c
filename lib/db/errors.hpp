#pragma once
// Failure kinds of the database layer. Client-side and server-side errors
// are told apart because the user sees the kind's name in the start-up report.

#include "base/exception.hpp"

#include <ibase.h>
#include <iberror.h>

#include <cstdint>

namespace db {

BASE_DECLARE_EXCEPTION(EDatabaseError, base::Exception);
BASE_DECLARE_EXCEPTION(EIBError, EDatabaseError);
// Found on our side of the wire: missing library, bad parameters, a value
// that does not fit its field.
BASE_DECLARE_EXCEPTION(EIBClientError, EIBError);

// Reported by the server; carries its SQL code and first status code.
class EIBInterBaseError : public EIBError {
public:
    EIBInterBaseError(std::string message, long sqlCode, std::intptr_t iscCode,
                      std::source_location where = std::source_location::current())
        : EIBError(std::move(message), where), sqlCode_(sqlCode), iscCode_(iscCode) {}
    const char* kind() const noexcept override { return "EIBInterBaseError"; }
    long sqlCode() const noexcept { return sqlCode_; }
    std::intptr_t iscCode() const noexcept { return iscCode_; }

private:
    long sqlCode_;
    std::intptr_t iscCode_;
};

// The server's "no permission" (SQL code -551), same text as any server error.
class EIBInterBaseRoleError : public EIBInterBaseError {
public:
    using EIBInterBaseError::EIBInterBaseError;
    const char* kind() const noexcept override { return "EIBInterBaseRoleError"; }
};

// The first status codes that say the server was not reached or stopped
// answering, as opposed to a server's refusal.
inline bool isNetworkFailure(std::intptr_t iscCode) noexcept {
    switch (iscCode) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_connect_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_connect_reject: return true;
    default: return false;
    }
}

// The first status codes after which an attachment is of no more use: a
// network failure, or the server ended the attachment (an administrator
// deleted it, the database was shut down) or no longer knows it.
inline bool isConnectionLoss(std::intptr_t iscCode) noexcept {
    switch (iscCode) {
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_bad_db_handle: return true;
    default: return isNetworkFailure(iscCode);
    }
}

}  // namespace db
