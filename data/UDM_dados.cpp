/*
 * Builds the panel's data module: a connection in dialect 3 with its default transaction, three
 * tables and a member query sharing both, and a data source over each. The constructor creates
 * every component, hands the module to bindPending so waiting controls can attach, then connects
 * and opens the datasets in a fixed order. findDataSource gives callers a data source by its
 * component name.
 */
#include "data/UDM_dados.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cctype>

TDM_dados* DM_dados = nullptr;

namespace {

// The membership table's fields, shared by the list table and the query.
struct MemberField {
    const char* name;
    int size;  // 0: integer
};
// Fields are added to each dataset in this order. MEM_CODIGO is the only integer entry, so it is
// the field addMemberFields returns.
constexpr MemberField kMemberFields[] = {
    {"MEM_CODIGO", 0},    {"MEM_NOME", 90},     {"MEM_ENDERECO", 90}, {"MEM_CIDADE", 15},
    {"MEM_CEP", 30},      {"MEM_UF", 2},        {"MEM_DTNASC", 10},   {"MEM_OBSVACAO", 90},
    {"MEM_ESCOLA", 15},   {"MEM_CELULA", 15},   {"MEM_FONE", 15},     {"MEM_CARGO", 15},
    {"DIZIMISTA", 90},    {"FREQUENTA", 90},    {"MEM_FOTO", 40},
};

// Each entry becomes an integer or string field. Returns the last integer field added, or nullptr
// if there were none. With markRequired, MEM_CODIGO, MEM_NOME, MEM_ENDERECO and MEM_UF are flagged
// required.
db::IntegerField* addMemberFields(db::Dataset& dataset, bool markRequired) {
    db::IntegerField* code = nullptr;
    for (const auto& f : kMemberFields) {
        db::Field* field;
        if (f.size == 0) {
            code = &dataset.addIntegerField(f.name);
            field = code;
        } else {
            field = &dataset.addStringField(f.name, f.size);
        }
        const std::string_view name = f.name;
        if (markRequired && (name == "MEM_CODIGO" || name == "MEM_NOME" ||
                             name == "MEM_ENDERECO" || name == "MEM_UF"))
            field->setRequired(true);
    }
    return code;
}

}  // namespace

TDM_dados::TDM_dados(const TDM_dadosSettings& settings,
                     const std::function<void(TDM_dados&)>& bindPending) {
    createComponents(settings);
    // Controls waiting for this module's data sources are bound before any
    // dataset opens, so nothing is shown before the module has loaded.
    if (bindPending) bindPending(*this);
    loaded();
}

TDM_dados::~TDM_dados() = default;

void TDM_dados::createComponents(const TDM_dadosSettings& settings) {
    dm_dadosPainel = std::make_unique<db::Connection>(settings.clientLibrary);
    dm_dadosPainel->setDatabaseName(settings.databaseName);
    dm_dadosPainel->setParams(settings.params);
    // Dialect 3 is set on the connection before any dataset is attached to it.
    dm_dadosPainel->setSqlDialect(3);
    dm_dadosPainel->setStoredConnected(true);

    Transacao = std::make_unique<db::Transaction>(dm_dadosPainel.get());
    Transacao->setStoredActive(true);
    dm_dadosPainel->setDefaultTransaction(Transacao.get());

    // Every table shares the one connection and Transacao. An empty index name, as tblConfSist
    // has, is passed on as is.
    auto table = [this](const char* name, const char* tableName, const char* indexName) {
        auto t = std::make_unique<db::Table>(name);
        t->setDatabase(dm_dadosPainel.get());
        t->setTransaction(Transacao.get());
        t->setTableName(tableName);
        t->setIndexName(indexName);
        return t;
    };

    tbl_produto = table("tbl_produto", "TBL_BIBLIOTECA", "IND_PROMOCAO");
    tbl_produtoBIB_CODIGO = &tbl_produto->addIntegerField("BIB_CODIGO");
    tbl_produtoBIB_LIVRO = &tbl_produto->addStringField("BIB_LIVRO", 90);
    tbl_produtoBIB_CATEGORIA = &tbl_produto->addStringField("BIB_CATEGORIA", 50);
    tbl_produtoBIB_MEMBRO = &tbl_produto->addStringField("BIB_MEMBRO", 90);
    tbl_produtoBIB_DTDEVOL = &tbl_produto->addStringField("BIB_DTDEVOL", 10);
    tbl_produtoBIB_STATUS = &tbl_produto->addStringField("BIB_STATUS", 15);
    ds_produto = std::make_unique<db::DataSource>("ds_produto", tbl_produto.get());

    tblConfSist = table("tblConfSist", "TBL_CONFIGURACAO", "");
    // The configuration columns in order are six 40-character fields, CON_CAD_CAMPO1 to
    // CON_CAD_CAMPO14, four more strings and two integers, 26 in all. Only COD_SENHA's field is
    // kept.
    for (const char* name : {"CON_CODIGO", "CON_NOME", "CON_LOGO", "CON_CADASTRO", "CON_PESQUISA",
                             "CON_RELATORIO"})
        tblConfSist->addStringField(name, 40);
    for (int i = 1; i <= 14; ++i)
        tblConfSist->addStringField("CON_CAD_CAMPO" + std::to_string(i), 40);
    tblConfSist->addStringField("CON_LOGIN", 20);
    tblConfSist->addStringField("SENHA", 20);
    tblConfSist->addStringField("CON_MENSAGEM", 40);
    tblConfSist->addStringField("CON_DATA_AGEN", 10);
    tblConfSist->addIntegerField("COD_PEDIDO");
    tblConfSistCOD_SENHA = &tblConfSist->addIntegerField("COD_SENHA");
    dsConfSist = std::make_unique<db::DataSource>("dsConfSist", tblConfSist.get());

    tbl_quadro = table("tbl_quadro", "TBL_MEMBROS", "IND_COD_MEM");
    tbl_quadroMEM_CODIGO = addMemberFields(*tbl_quadro, false);
    dsquadro = std::make_unique<db::DataSource>("dsquadro", tbl_quadro.get());

    sql_promocao = std::make_unique<db::Query>("sql_promocao");
    // The data source is built over the query before the query is given its database, in the
    // members' declared order.
    ds_promocao = std::make_unique<db::DataSource>("ds_promocao", sql_promocao.get());
    sql_promocao->setDatabase(dm_dadosPainel.get());
    sql_promocao->setTransaction(Transacao.get());
    sql_promocao->setSql({"select * from TBL_MEMBROS", "where FREQUENTA  = 'True'"});
    // The query's member fields are marked required, unlike tbl_quadro's.
    sql_promocaoMEM_CODIGO = addMemberFields(*sql_promocao, true);
}

void TDM_dados::loaded() {
    // The connection's own step drops its failure; the first dataset to open
    // tries again, and that failure is the one that ends the module's load.
    dm_dadosPainel->loaded();
    // The datasets open in declaration order, and a failure skips the opens after it.
    tbl_produto->open();
    tblConfSist->open();
    tbl_quadro->open();
    sql_promocao->open();
}

// Checks the four data sources in a fixed order and returns the first whose name matches, skipping
// null entries. Returns nullptr when none matches.
db::DataSource* TDM_dados::findDataSource(std::string_view componentName) const {
    for (db::DataSource* source : {ds_produto.get(), dsConfSist.get(), dsquadro.get(),
                                   ds_promocao.get()})
        if (source && base::sameName(source->name(), componentName)) return source;
    return nullptr;
}
