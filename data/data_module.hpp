#pragma once
// The panel's data: one connection and its transaction, the three tables and
// the promotion query with the fields the panel reads, and a data source for
// each, which the panel's controls show. Built closed: whoever shows the data
// binds its controls first, then opens, so that the datasets fetch as many
// rows as those controls show. Components are declared in the order they are
// built; C++ destroys members in reverse, which is the last-created-first
// order shutdown relies on.
//
// The datasets keep their component names ("tbl_quadro", "sql_promocao"):
// a dataset's failures name it that way, and the shop's staff know them.

#include "db/connection.hpp"
#include "db/data_source.hpp"
#include "db/field.hpp"
#include "db/query.hpp"
#include "db/server_watch.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace data {

class DataModule {
public:
    // Builds every component, nothing connected yet. Loading the client
    // library is the one thing that can fail here (EIBClientError).
    explicit DataModule(const db::ConnectionTarget& target);
    ~DataModule();
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    // Connects, starts the transaction and opens the product table, the
    // configuration, the list and the promotion query, in that order. A
    // failure is raised after everything it had opened is closed again (the
    // transaction committed, the connection detached), so nothing stays
    // attached to the database while it is reported.
    void open();

    // Closes the connection, which ends the transaction: the only way data
    // that other programs committed since becomes visible. Everything is then
    // reopened in the order open() opens it, and the list stands on its first
    // row. A failure leaves the datasets not yet reopened closed.
    //
    // On a server, the attachment is asked first whether the server still
    // answers; if it does not (the network down, the server silent), the
    // refresh fails with what found the outage (see outageFound) and leaves
    // the datasets as they are, rows and all, so the panel can go on
    // showing them. While the module's watch (see server_watch.hpp) finds
    // the server out of reach, refreshes fail at once with the same,
    // without touching the network; the first one after it reaches the
    // server again reconnects.
    void refresh();
    // Raises what found the server out of reach, if it is; no network here.
    void checkServer() const;
    bool serverUnreachable() const noexcept { return watch_ && !watch_->reachable(); }
    // Another reader of the same database (the live ticket's) lost its
    // connection with failure (see Connection::lostBy): the server counts as
    // out of reach here too. Returns the failure that stands for this
    // outage, the first one found, by whichever reader: what the person at
    // the screen is told, once. A refresh that loses the connection raises
    // that one as well.
    std::exception_ptr outageFound(std::exception_ptr failure);
    // Another reader's call was answered: the server is in reach again.
    void serverAnswered();

    // What the module connects to, for whoever needs a connection of its
    // own to the same database.
    const db::ConnectionTarget& target() const noexcept { return target_; }
    db::Connection& connection() noexcept { return *connection_; }
    db::Transaction& transaction() noexcept { return *transaction_; }

    // The shop's products, which the panel's hidden navigator steps through.
    db::Table& productTable() noexcept { return *productTable_; }
    db::DataSource& productSource() noexcept { return *productSource_; }

    // The configuration row, whose ticket column (panel_columns.hpp) is
    // the ticket being served.
    db::Table& configurationTable() noexcept { return *configurationTable_; }
    db::IntegerField& ticketField() noexcept { return *ticketField_; }
    // The query of the ticket number alone, as the table reads it, for a
    // connection of another's own (the live reading).
    std::string ticketSelect() const;
    db::DataSource& configurationSource() noexcept { return *configurationSource_; }

    // The list of products the grid shows, by code.
    db::Table& listTable() noexcept { return *listTable_; }
    db::IntegerField& listCodeField() noexcept { return *listCodeField_; }
    db::DataSource& listSource() noexcept { return *listSource_; }

    // The products on promotion, shown one at a time.
    db::Query& promotionQuery() noexcept { return *promotionQuery_; }
    db::IntegerField& promotionCodeField() noexcept { return *promotionCodeField_; }
    db::DataSource& promotionSource() noexcept { return *promotionSource_; }

private:
    void refreshConnected();

    db::ConnectionTarget target_;
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::Transaction> transaction_;

    std::unique_ptr<db::Table> productTable_;
    std::unique_ptr<db::DataSource> productSource_;

    std::unique_ptr<db::Table> configurationTable_;
    db::IntegerField* ticketField_ = nullptr;
    std::unique_ptr<db::DataSource> configurationSource_;

    std::unique_ptr<db::Table> listTable_;
    db::IntegerField* listCodeField_ = nullptr;
    std::unique_ptr<db::DataSource> listSource_;

    std::unique_ptr<db::DataSource> promotionSource_;
    std::unique_ptr<db::Query> promotionQuery_;
    db::IntegerField* promotionCodeField_ = nullptr;

    void watchServer();
    std::unique_ptr<db::ServerWatch> watch_;  // on a server, once it was reached
};

}  // namespace data
