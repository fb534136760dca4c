#pragma once
// The panel's database schema and the few operations painel-db and the tests
// need to build databases with it.

#include "db/connection.hpp"
#include "db/transaction.hpp"

#include <string>
#include <vector>

namespace paineldb {

// CREATE statements of TBL_MEMBROS, TBL_CONFIGURACAO and TBL_BIBLIOTECA and
// of the indexes IND_COD_MEM, IND_PROMOCAO, MEMBROS_PK and IND_NOME_MEM.
const std::vector<std::string>& panelSchema();

// Creates the database file at connection.databaseName() with the given SQL
// dialect; the connection's params give the user and password. Leaves the
// connection attached.
void createDatabase(db::Connection& connection, int dialect = 3);

// Runs each statement in one new transaction and commits it.
void executeAll(db::Connection& connection, const std::vector<std::string>& statements);

// Runs each statement in a transaction of its own, committed before the
// next starts: what DDL followed by use of the new objects needs.
void executeEach(db::Connection& connection, const std::vector<std::string>& statements);

// Runs one statement with the given text parameters in the transaction.
void execute(db::Connection& connection, db::Transaction& transaction, const std::string& sql,
             const std::vector<std::string>& params = {});

}  // namespace paineldb
