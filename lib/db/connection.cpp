/*
 * Attaches to one database and detaches from it. Before each attach, buildRequest turns params
 * into the connection request, adding a connect timeout for remote databases. The attach itself
 * runs under a NetworkWait, and readDialect then reads the database's dialect. close ends every
 * transaction in progress and closes every dataset before the detach. The destructor tells the
 * transactions and datasets still listed that the database is gone.
 */
#include "db/connection.hpp"

#include "base/text.hpp"

#include "db/catalogue.hpp"
#include "db/client_library.hpp"
#include "db/dpb.hpp"
#include "db/embedded_engine.hpp"
#include "db/errors.hpp"
#include "db/network_wait.hpp"
#include "db/sql_dataset.hpp"
#include "db/status.hpp"
#include "db/transaction.hpp"

#include <algorithm>
#include <limits>

namespace db {

// client_ is loaded before the catalogue and the internal transaction are made, so a failed load
// leaves nothing else built.
Connection::Connection(const std::string& clientLibrary)
    : client_(&ClientLibrary::load(clientLibrary)),
      catalogue_(std::make_unique<Catalogue>(*this)),
      internal_(std::make_unique<Transaction>(this)) {}

Connection::Connection(const ConnectionTarget& target) : Connection(target.clientLibrary) {
    databaseName_ = target.databaseName;
    params_ = target.params;
}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // Nothing can be done about a detach the server refuses at the end.
    }
    // The catalogue goes first: removeTransaction skips forget once catalogue_ is null, so the
    // internal transaction's removal no longer touches it.
    catalogue_.reset();
    internal_.reset();
    transactions_.notify([](Transaction& t) { t.databaseGone({}); });
    datasets_.notify([](SqlDataset& d) { d.databaseGone({}); });
}

void Connection::setDatabaseName(std::string name) { databaseName_ = std::move(name); }

void Connection::setParams(std::vector<std::string> lines) {
    // The request is marked stale only when the lines differ, so setting the same lines again
    // keeps the built request.
    if (lines != params_) dpbCurrent_ = false;
    params_ = std::move(lines);
}

void Connection::setDefaultTransaction(Transaction* transaction) noexcept {
    defaultTransaction_ = transaction;
    // A transaction that already has a default database keeps it; only one without one takes this
    // connection.
    if (transaction && !transaction->defaultDatabase()) transaction->setDefaultDatabase(this);
}

void Connection::setConnected(bool connected) {
    if (connected)
        open();
    else
        close();
}

void Connection::open() {
    if (connected()) return;
    attach([this](ISC_STATUS* status) {
        client_->isc_attach_database(status, 0, databaseName_.c_str(), &handle_,
                                     static_cast<short>(dpb_.size()), dpb_.data());
    });
}

void Connection::create() {
    if (connected()) throw EIBClientError("Database already open");
    attach([this](ISC_STATUS* status) {
        client_->isc_create_database(status, 0, databaseName_.c_str(), &handle_,
                                     static_cast<short>(dpb_.size()), dpb_.data(), 0);
    });
}

template <typename Call>
void Connection::attach(Call call) {
    if (databaseName_.empty()) throw EIBClientError("Database name is missing");
    buildRequest();
    // lost_ is cleared before the call, so a loss marked during this attach still counts
    // afterwards.
    lost_ = false;
    ISC_STATUS_ARRAY status{};
    {
        NetworkWait wait(*this);
        call(status);
    }
    // The status is checked only after the wait's scope ends. Resetting handle_ on failure keeps
    // connected() false.
    if (failed(status)) {
        handle_ = 0;
        raiseStatus(*client_, status);
    }
    readDialect();
}

bool Connection::remote() const { return isRemoteDatabase(databaseName_); }

bool Connection::lostBy(const std::exception_ptr& failure) const noexcept {
    if (lost()) return true;
    if (!failure) return false;
    // The exception is rethrown to read its type; only an EIBInterBaseError's code can mean the
    // connection is lost.
    try {
        std::rethrow_exception(failure);
    } catch (const EIBInterBaseError& e) {
        return isConnectionLoss(e.iscCode());
    } catch (...) {
        return false;
    }
}

void Connection::buildRequest() {
    if (dpbCurrent_) return;
    std::vector<std::string> lines = params_;
    // A server that accepts the connection but never speaks (stopped,
    // swapping, overloaded) holds a connect for ever unless the client is
    // given a limit; a limit of the settings' own is kept.
    const bool timeoutGiven = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        // The name is the text before '=', lowercased, or the whole line when there is none, so
        // "Connect_Timeout=30" counts as given.
        const std::string name = base::lowerCase(l.substr(0, l.find('=')));
        return name == "connect_timeout" || name == "isc_dpb_connect_timeout";
    });
    if (remote() && !timeoutGiven)
        lines.push_back(
            "connect_timeout=" +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(kNetworkWaitLimit).count()));
    std::string dpb = buildDpb(lines);
    // The client takes the block's length as a short.
    if (dpb.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
        throw EIBClientError("DPB too long");
    dpb_ = std::move(dpb);
    dpbCurrent_ = true;
}

void Connection::letGo() noexcept {
    // Stops after at most two closes, or as soon as a close leaves the connection disconnected.
    for (int attempt = 0; attempt < 2 && connected(); ++attempt) {
        try {
            close();
        } catch (...) {}
    }
}

void Connection::ping() {
    if (!connected() || !remote()) return;
    // A lost attachment raises at once, without a round trip.
    if (lost()) raiseConnectionLost(*client_);
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char buffer[32] = {};
    ISC_STATUS_ARRAY status{};
    NetworkWait wait(*this);
    client_->isc_database_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
    checkStatus(*client_, status);
}

void Connection::readDialect() {
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char buffer[32] = {};
    ISC_STATUS_ARRAY status{};
    NetworkWait wait(*this);
    client_->isc_database_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
    // The database is detached with its errors ignored, so a failed read leaves the connection
    // disconnected and raises the read's own error.
    if (failed(status)) {
        ISC_STATUS_ARRAY ignored{};
        client_->isc_detach_database(ignored, &handle_);
        handle_ = 0;
        raiseStatus(*client_, status);
    }
    // A server that does not know the item predates dialects: dialect 1.
    int dialect = 1;
    // The reply is the item byte, a two-byte length read by isc_vax_integer, then the value. For
    // example, a length of 1 followed by 3 gives dialect 3. Lengths outside 1 to 4 keep dialect 1.
    if (buffer[0] == isc_info_db_sql_dialect) {
        int length = client_->isc_vax_integer(buffer + 1, 2);
        if (length > 0 && length <= 4 && 3 + length <= static_cast<int>(sizeof buffer))
            dialect = client_->isc_vax_integer(buffer + 3, static_cast<short>(length));
    }
    dbSqlDialect_ = dialect;
    // The client's dialect only ever drops: a client at 3 on a dialect-1 database becomes 1.
    if (dialect < sqlDialect_) sqlDialect_ = dialect;
}

void Connection::close() {
    if (!connected()) return;
    transactions_.notify([](Transaction& t) {
        if (t.inProgress()) t.endByDefaultAction();
    });
    datasets_.notify([](SqlDataset& d) { d.close(); });

    ISC_STATUS_ARRAY status{};
    {
        NetworkWait wait(*this);
        client_->isc_detach_database(status, &handle_);
    }
    // handle_ is cleared only after the status passes, so a refused detach raises and leaves the
    // connection connected.
    checkStatus(*client_, status);
    handle_ = 0;
}

void Connection::loaded() noexcept {
    if (!storedConnected_) return;
    try {
        open();
        // The transactions start only after open succeeds; a failed open skips them all.
        transactions_.notify([](Transaction& t) {
            if (t.storedActive() && !t.inProgress()) t.start();
        });
        if (defaultTransaction_ && defaultTransaction_->storedActive() &&
            !defaultTransaction_->inProgress())
            defaultTransaction_->start();
    } catch (const std::exception&) {
        // The first dataset to open tries again and reports its own failure.
    }
}

void Connection::removeTransaction(Transaction* t, base::PassKey<Transaction>) noexcept {
    // The catalogue forgets what it read in the transaction before the transaction leaves the
    // list.
    if (catalogue_) catalogue_->forget(t);
    transactions_.remove(t);
    if (defaultTransaction_ == t) defaultTransaction_ = nullptr;
}

}  // namespace db
