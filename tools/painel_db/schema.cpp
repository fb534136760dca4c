/*
 * Builds panel databases: panelSchema holds the CREATE statements, and createDatabase makes the
 * database with a chosen SQL dialect. The run helpers differ in how much one transaction covers.
 * execute binds text parameters inside a transaction the caller gives it. executeAll opens the
 * connection and runs a whole list in one new transaction. executeEach passes each statement to
 * executeAll on its own, so each one is committed before the next starts.
 */
#include "tools/painel_db/schema.hpp"

#include "db/statement.hpp"

namespace paineldb {

const std::vector<std::string>& panelSchema() {
    // Built on the first call and kept for the program's life; callers get a reference, not a
    // copy.
    static const std::vector<std::string> statements = {
        "CREATE TABLE TBL_MEMBROS ("
        " MEM_CODIGO INTEGER NOT NULL,"
        " MEM_NOME VARCHAR(90) NOT NULL,"
        " MEM_ENDERECO VARCHAR(90) NOT NULL,"
        " MEM_CIDADE VARCHAR(15),"
        " MEM_CEP VARCHAR(30),"
        " MEM_UF VARCHAR(2) NOT NULL,"
        " MEM_DTNASC VARCHAR(10),"
        " MEM_OBSVACAO VARCHAR(90),"
        " MEM_ESCOLA VARCHAR(15),"
        " MEM_CELULA VARCHAR(15),"
        " MEM_FONE VARCHAR(15),"
        " MEM_CARGO VARCHAR(15),"
        " DIZIMISTA VARCHAR(90),"
        " FREQUENTA VARCHAR(90),"
        " MEM_FOTO VARCHAR(40))",

        "CREATE TABLE TBL_CONFIGURACAO ("
        " CON_CODIGO VARCHAR(40),"
        " CON_NOME VARCHAR(40),"
        " CON_LOGO VARCHAR(40),"
        " CON_CADASTRO VARCHAR(40),"
        " CON_PESQUISA VARCHAR(40),"
        " CON_RELATORIO VARCHAR(40),"
        " CON_CAD_CAMPO1 VARCHAR(40),"
        " CON_CAD_CAMPO2 VARCHAR(40),"
        " CON_CAD_CAMPO3 VARCHAR(40),"
        " CON_CAD_CAMPO4 VARCHAR(40),"
        " CON_CAD_CAMPO5 VARCHAR(40),"
        " CON_CAD_CAMPO6 VARCHAR(40),"
        " CON_CAD_CAMPO7 VARCHAR(40),"
        " CON_CAD_CAMPO8 VARCHAR(40),"
        " CON_CAD_CAMPO9 VARCHAR(40),"
        " CON_CAD_CAMPO10 VARCHAR(40),"
        " CON_CAD_CAMPO11 VARCHAR(40),"
        " CON_CAD_CAMPO12 VARCHAR(40),"
        " CON_CAD_CAMPO13 VARCHAR(40),"
        " CON_CAD_CAMPO14 VARCHAR(40),"
        " CON_LOGIN VARCHAR(20),"
        " SENHA VARCHAR(20),"
        " CON_MENSAGEM VARCHAR(40),"
        " CON_DATA_AGEN VARCHAR(10),"
        " COD_PEDIDO INTEGER,"
        " COD_SENHA INTEGER)",

        "CREATE TABLE TBL_BIBLIOTECA ("
        " BIB_CODIGO INTEGER,"
        " BIB_LIVRO VARCHAR(90),"
        " BIB_CATEGORIA VARCHAR(50),"
        " BIB_MEMBRO VARCHAR(90),"
        " BIB_DTDEVOL VARCHAR(10),"
        " BIB_STATUS VARCHAR(15))",

        "CREATE INDEX IND_COD_MEM ON TBL_MEMBROS (MEM_CODIGO)",
        "CREATE INDEX IND_PROMOCAO ON TBL_BIBLIOTECA (BIB_CODIGO)",
        "CREATE UNIQUE INDEX MEMBROS_PK ON TBL_MEMBROS (MEM_CODIGO)",
        "CREATE INDEX IND_NOME_MEM ON TBL_MEMBROS (MEM_NOME)",
    };
    return statements;
}

void createDatabase(db::Connection& connection, int dialect) {
    // Keeps the plain params, because the dialect and page size are sent only with the create
    // request.
    std::vector<std::string> params = connection.params();
    std::vector<std::string> withDialect = params;
    withDialect.push_back("sql_dialect=" + std::to_string(dialect));
    // Every database made here gets a page size of 8192 bytes.
    withDialect.push_back("page_size=8192");
    connection.setParams(std::move(withDialect));
    try {
        connection.create();
    } catch (...) {
        connection.setParams(std::move(params));
        throw;
    }
    // Later connects attach with the plain request.
    connection.setParams(std::move(params));
}

void execute(db::Connection& connection, db::Transaction& transaction, const std::string& sql,
             const std::vector<std::string>& params) {
    db::Statement statement(connection, transaction);
    statement.prepare(sql);
    // Parameters bind by position from 0, all as text bytes; their count must match the
    // statement's placeholders.
    for (std::size_t i = 0; i < params.size(); ++i)
        statement.setBytes(static_cast<int>(i), params[i]);
    statement.execute();
}

void executeAll(db::Connection& connection, const std::vector<std::string>& statements) {
    connection.open();
    db::Transaction transaction(&connection);
    transaction.start();
    // A failure of the rollback itself is swallowed, so the error that is rethrown is the one from
    // the statement.
    try {
        for (const std::string& sql : statements) execute(connection, transaction, sql);
        transaction.commit();
    } catch (...) {
        try {
            transaction.rollback();
        } catch (...) {}
        throw;
    }
}

}  // namespace paineldb

namespace paineldb {

// Each statement gets its own transaction through executeAll; a failure stops the loop, and the
// statements before it stay committed.
void executeEach(db::Connection& connection, const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) executeAll(connection, {sql});
}

}  // namespace paineldb
