// The data module against real databases: what it opens, in which order,
// when the controls are bound, and how each kind of broken installation
// ends its construction.

#include "db/fixture.hpp"

#include "base/exception.hpp"
#include "data/UDM_dados.hpp"
#include "db/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TDM_dadosSettings settingsFor(const std::string& database,
                              std::vector<std::string> params = dbtest::embeddedParams()) {
    TDM_dadosSettings settings;
    settings.databaseName = database;
    settings.params = std::move(params);
    return settings;
}

// Records, for every dataset of the module, the moment it opened relative
// to the binding step.
struct OpenOrder : db::DataLink {
    std::vector<std::string>* log;
    std::string name;
    void activeChanged() override {
        if (active()) log->push_back(name);
    }
};

TEST(DataModule, BindsThenOpensTheFourDatasetsInStoredOrder) {
    dbtest::TestDatabase database;
    database.execute({"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 31)",
                      "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF, "
                      "FREQUENTA) values (5, 'a', 'b', 'SP', 'True')"});
    std::vector<std::string> log;
    std::vector<std::unique_ptr<OpenOrder>> links;
    auto bind = [&](TDM_dados& module) {
        log.push_back("bound");
        for (const char* source : {"ds_produto", "DSCONFSIST", "dsquadro", "ds_promocao"}) {
            auto link = std::make_unique<OpenOrder>();
            link->log = &log;
            link->name = source;
            db::DataSource* found = module.findDataSource(source);
            ASSERT_NE(found, nullptr) << source;
            EXPECT_FALSE(found->dataset()->active()) << "bound before anything opens";
            link->setDataSource(found);
            links.push_back(std::move(link));
        }
        log.clear();
        log.push_back("bound");
    };
    TDM_dados module(settingsFor(database.path()), bind);
    EXPECT_EQ(log, (std::vector<std::string>{"bound", "ds_produto", "DSCONFSIST", "dsquadro",
                                             "ds_promocao"}));
    EXPECT_TRUE(module.dm_dadosPainel->connected());
    EXPECT_TRUE(module.Transacao->inProgress());
    EXPECT_EQ(module.tblConfSistCOD_SENHA->text(), "31");
    EXPECT_EQ(module.sql_promocaoMEM_CODIGO->text(), "5");
    EXPECT_EQ(module.tbl_quadroMEM_CODIGO->text(), "5");
    EXPECT_EQ(module.sql_promocao->fields().size(), 15u);
    EXPECT_EQ(module.tbl_quadro->fields().size(), 15u);
    EXPECT_EQ(module.tblConfSist->fields().size(), 26u);
    EXPECT_EQ(module.tbl_produto->fields().size(), 6u);
    EXPECT_EQ(module.findDataSource("nothing"), nullptr);
    for (auto& link : links) link->setDataSource(nullptr);
}

TEST(DataModule, ABrokenDatabaseEndsTheConstruction) {
    struct Case {
        const char* what;
        std::vector<std::string> change;
        std::string kind;
        std::string message;  // start of the message
    };
    const Case cases[] = {
        {"no configuration table", {"drop table TBL_CONFIGURACAO"}, "EIBInterBaseError",
         "Undefined name\r\nDynamic SQL Error\r\nSQL error code = -204\r\nTable unknown"},
        {"no list index", {"drop index IND_COD_MEM"}, "EListError", "List index out of bounds (-1)"},
        {"no photo column", {"alter table TBL_MEMBROS drop MEM_FOTO"}, "EDatabaseError",
         "tbl_quadro: Field 'MEM_FOTO' not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbtest::TestDatabase database;
        database.execute(c.change);
        try {
            TDM_dados module(settingsFor(database.path()));
            ADD_FAILURE() << "the module must not load";
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message().substr(0, c.message.size()), c.message) << e.message();
        }
        // What was open is closed again: the file can be taken over at once.
        auto other = database.connection();
        EXPECT_NO_THROW(other->open());
    }
}

TEST(DataModule, AnUnreachableServerFailsAtTheFirstDatasetNotAtTheConnection) {
    // Nothing listens on this port; the connection's own step fails quietly,
    // and the error that ends the load is the one from opening tbl_produto.
    try {
        TDM_dados module(settingsFor("127.0.0.1/3999:/nowhere/painel.fdb",
                                     {"user_name=sysdba", "password=x"}));
        FAIL() << "the module must not load";
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_STREQ(e.kind(), "EIBInterBaseError");
        EXPECT_NE(e.message().find("Unable to complete network request"), std::string::npos)
            << e.message();
    }
}

TEST(DataModule, AWrongPasswordOnTheServerIsReported) {
    DBTEST_REQUIRE_SERVER(server);
    try {
        TDM_dados module(settingsFor(server.databaseName("no-such.fdb"),
                                     {"user_name=" + server.user, "password=wrong-one"}));
        FAIL() << "the module must not load";
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_NE(e.message().find("password"), std::string::npos) << e.message();
    }
}

}  // namespace
