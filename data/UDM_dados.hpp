#pragma once
// The data module: the panel's one connection, its transaction, the three
// tables and the promotion query with their fields, and a data source for
// each. Components are declared in their stored order; C++ destroys members
// in reverse, which is the last-created-first order shutdown relies on.

#include "db/connection.hpp"
#include "db/data_source.hpp"
#include "db/query.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TDM_dadosSettings {
    std::string databaseName;
    std::vector<std::string> params;  // "user_name=...", "password=..."
    std::string clientLibrary = db::Connection::kDefaultClientLibrary;
};

class TDM_dados {
public:
    static constexpr std::string_view kName = "DM_dados";

    // Builds every component, lets bindPending bind the controls that wait
    // for this module's data sources, then connects and opens the datasets.
    // A failure there destroys what was built and leaves the constructor.
    TDM_dados(const TDM_dadosSettings& settings,
              const std::function<void(TDM_dados&)>& bindPending = {});
    ~TDM_dados();
    TDM_dados(const TDM_dados&) = delete;
    TDM_dados& operator=(const TDM_dados&) = delete;

    // A data source of this module by component name, letter case ignored.
    db::DataSource* findDataSource(std::string_view componentName) const;

    std::unique_ptr<db::Connection> dm_dadosPainel;
    std::unique_ptr<db::Transaction> Transacao;

    std::unique_ptr<db::Table> tbl_produto;
    db::IntegerField* tbl_produtoBIB_CODIGO;
    db::StringField* tbl_produtoBIB_LIVRO;
    db::StringField* tbl_produtoBIB_CATEGORIA;
    db::StringField* tbl_produtoBIB_MEMBRO;
    db::StringField* tbl_produtoBIB_DTDEVOL;
    db::StringField* tbl_produtoBIB_STATUS;
    std::unique_ptr<db::DataSource> ds_produto;

    std::unique_ptr<db::Table> tblConfSist;
    db::IntegerField* tblConfSistCOD_SENHA;
    std::unique_ptr<db::DataSource> dsConfSist;

    std::unique_ptr<db::Table> tbl_quadro;
    db::IntegerField* tbl_quadroMEM_CODIGO;
    std::unique_ptr<db::DataSource> dsquadro;

    std::unique_ptr<db::DataSource> ds_promocao;
    std::unique_ptr<db::Query> sql_promocao;
    db::IntegerField* sql_promocaoMEM_CODIGO;

private:
    void createComponents(const TDM_dadosSettings& settings);
    void loaded();
};

// The one data module of the program; set before the module is built.
extern TDM_dados* DM_dados;
