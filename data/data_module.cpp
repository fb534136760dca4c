/*
 * Builds and runs the panel's data: one connection from a ConnectionTarget, its transaction, three
 * tables and a member query sharing both, and a data source over each. open() connects and opens
 * them, closes the connection again on failure, and for a remote server starts a ServerWatch once.
 * refresh() consults that watch, pings a live attachment, then reconnects through
 * refreshConnected. A failure that means a lost connection marks it lost and is raised as the
 * outage the watch has settled on.
 */
#include "data/data_module.hpp"

#include "data/panel_columns.hpp"

#include <string>
#include <string_view>

namespace data {
namespace {

// The membership table's fields, shared by the list table and the query.
struct MemberField {
    const char* name;
    int size;  // 0: integer
};
// Size 0 makes an integer field. The code column is the only such entry, so addMemberFields
// returns its field.
constexpr MemberField kMemberFields[] = {
    {columns::kCode, 0}, {columns::kName, 90}, {columns::kBrand, 90},     {columns::kPrice, 15},
    {"MEM_CEP", 30},     {"MEM_UF", 2},        {"MEM_DTNASC", 10},        {"MEM_OBSVACAO", 90},
    {"MEM_ESCOLA", 15},  {"MEM_CELULA", 15},   {"MEM_FONE", 15},          {"MEM_CARGO", 15},
    {"DIZIMISTA", 90},   {"FREQUENTA", 90},    {columns::kPhotoPath, 40},
};

// Returns the last integer field added, or nullptr if none. With markRequired, the code, name,
// brand and MEM_UF fields become required.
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
        if (markRequired && (name == columns::kCode || name == columns::kName ||
                             name == columns::kBrand || name == "MEM_UF"))
            field->setRequired(true);
    }
    return code;
}

}  // namespace

// target_ keeps a copy of the target, which watchServer later uses to build the watch.
DataModule::DataModule(const db::ConnectionTarget& target) : target_(target) {
    connection_ = std::make_unique<db::Connection>(target);
    connection_->setSqlDialect(3);
    connection_->setStoredConnected(true);

    transaction_ = std::make_unique<db::Transaction>(connection_.get());
    transaction_->setStoredActive(true);
    connection_->setDefaultTransaction(transaction_.get());

    auto table = [this](const char* name, const char* tableName, const char* indexName) {
        auto t = std::make_unique<db::Table>(name);
        t->setDatabase(connection_.get());
        t->setTransaction(transaction_.get());
        t->setTableName(tableName);
        t->setIndexName(indexName);
        return t;
    };

    productTable_ = table("tbl_produto", "TBL_BIBLIOTECA", "IND_PROMOCAO");
    productTable_->addIntegerField("BIB_CODIGO");
    productTable_->addStringField("BIB_LIVRO", 90);
    productTable_->addStringField("BIB_CATEGORIA", 50);
    productTable_->addStringField("BIB_MEMBRO", 90);
    productTable_->addStringField("BIB_DTDEVOL", 10);
    productTable_->addStringField("BIB_STATUS", 15);
    productSource_ = std::make_unique<db::DataSource>("ds_produto", productTable_.get());

    configurationTable_ = table("tblConfSist", "TBL_CONFIGURACAO", "");
    for (const char* name :
         {"CON_CODIGO", "CON_NOME", "CON_LOGO", "CON_CADASTRO", "CON_PESQUISA", "CON_RELATORIO"})
        configurationTable_->addStringField(name, 40);
    for (int i = 1; i <= 14; ++i)
        configurationTable_->addStringField("CON_CAD_CAMPO" + std::to_string(i), 40);
    configurationTable_->addStringField("CON_LOGIN", 20);
    configurationTable_->addStringField("SENHA", 20);
    configurationTable_->addStringField("CON_MENSAGEM", 40);
    configurationTable_->addStringField("CON_DATA_AGEN", 10);
    configurationTable_->addIntegerField("COD_PEDIDO");
    // Only the ticket column's field is kept, for ticketField().
    ticketField_ = &configurationTable_->addIntegerField(columns::kTicket);
    configurationSource_ =
        std::make_unique<db::DataSource>("dsConfSist", configurationTable_.get());

    listTable_ = table("tbl_quadro", "TBL_MEMBROS", "IND_COD_MEM");
    listCodeField_ = addMemberFields(*listTable_, false);
    listSource_ = std::make_unique<db::DataSource>("dsquadro", listTable_.get());

    promotionQuery_ = std::make_unique<db::Query>("sql_promocao");
    promotionSource_ = std::make_unique<db::DataSource>("ds_promocao", promotionQuery_.get());
    promotionQuery_->setDatabase(connection_.get());
    promotionQuery_->setTransaction(transaction_.get());
    promotionQuery_->setSql({"select * from TBL_MEMBROS", "where FREQUENTA  = 'True'"});
    // The query's member fields are required; the list table's are not.
    promotionCodeField_ = addMemberFields(*promotionQuery_, true);
}

DataModule::~DataModule() = default;

void DataModule::open() {
    try {
        // The connection's own step drops its failure; the first dataset to
        // open tries again, and that failure is the one that ends the open.
        connection_->loaded();
        productTable_->open();
        configurationTable_->open();
        listTable_->open();
        promotionQuery_->open();
        // The watch starts only after every dataset has opened, so it exists only once the server
        // has been reached.
        watchServer();
    } catch (...) {
        try {
            connection_->close();
        } catch (...) {
            // A detach the server refuses changes nothing about what failed.
        }
        throw;
    }
}

void DataModule::watchServer() {
    // The watch is created at most once and only for a remote connection. Without one, checkServer
    // does nothing and outageFound returns the failure it is given.
    if (watch_ || !connection_->remote()) return;
    watch_ = std::make_unique<db::ServerWatch>(target_);
}

void DataModule::checkServer() const {
    // Rethrows the stored failure that found the server out of reach.
    if (watch_)
        if (std::exception_ptr failure = watch_->failure()) std::rethrow_exception(failure);
}

void DataModule::refresh() {
    try {
        checkServer();
    } catch (...) {
        // Whatever became of the attachment while the server was away, the
        // refresh after it attaches afresh.
        connection_->markLost();
        throw;
    }
    try {
        // An attachment known lost is closed and replaced; one that looks
        // well is asked first, so that an unreachable server leaves the
        // datasets (and the screen) as they are.
        if (!connection_->lost()) connection_->ping();
        refreshConnected();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Only failures that lostBy counts as a lost connection become an outage; others propagate
        // unchanged.
        if (!connection_->lostBy(failure)) throw;
        connection_->markLost();
        // The watch picks the failure that stands for the outage, so one found first by another
        // reader is what this refresh raises.
        std::rethrow_exception(outageFound(failure));
    }
    // Reached only on success. A remote server first reached here gets its watch now.
    watchServer();
}

std::string DataModule::ticketSelect() const {
    // Wraps the table's own select as a derived table, so a table SQL S yields "select first 1
    // <ticket> from (S)".
    return std::string("select first 1 ") + columns::kTicket + " from (" +
           configurationTable_->selectSql() + ")";
}

std::exception_ptr DataModule::outageFound(std::exception_ptr failure) {
    // Without a watch, the failure itself stands for the outage.
    return watch_ ? watch_->unreachable(std::move(failure)) : failure;
}

void DataModule::serverAnswered() {
    if (watch_) watch_->reached();
}

void DataModule::refreshConnected() {
    // A lost attachment is let go before the disconnect that follows.
    if (connection_->lost()) connection_->letGo();
    connection_->setConnected(false);
    connection_->setConnected(true);
    transaction_->setActive(true);
    productTable_->setActive(true);
    configurationTable_->setActive(true);
    listTable_->setActive(true);
    // The query is switched off and on again, so it executes anew even if it was still active.
    promotionQuery_->setActive(false);
    promotionQuery_->setActive(true);
    // Leaves the list on its first row.
    listTable_->first();
}

}  // namespace data
