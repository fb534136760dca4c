// The data module against real databases: what it opens, in which order,
// that controls bound before the open see every dataset open, and how each
// kind of broken installation ends the open.

#include "db/fixture.hpp"

#include "base/exception.hpp"
#include "data/data_module.hpp"
#include "db/errors.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pairs a database path with connection parameter lines, which default to the fixture's embedded
// parameters.
db::ConnectionTarget settingsFor(const std::string& database,
                                 std::vector<std::string> params = dbtest::embeddedParams()) {
    return {database, std::move(params)};
}

// Records, for every dataset of the module, the moment it opened relative
// to the binding step.
struct OpenOrder : db::DataLink {
    // Not owned: it points at the test's log vector, which must outlive every link.
    std::vector<std::string>* log;
    std::string name;
    void activeChanged() override {
        // activeChanged also fires on close, so only the change to active is logged and the closes
        // at teardown add nothing.
        if (active()) log->push_back(name);
    }
};

// Links are attached before open, with a "bound" marker logged between, so the log proves each
// dataset opened after binding and in the order product, configuration, list, promotion.
TEST(DataModule, BindsThenOpensTheFourDatasetsInStoredOrder) {
    dbtest::TestDatabase database;
    // One configuration row and one member row give the datasets a record each: the 31 and the
    // code 5 are read back after open.
    database.execute({"insert into TBL_CONFIGURACAO (CON_CODIGO, COD_SENHA) values ('1', 31)",
                      "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_UF, "
                      "FREQUENTA) values (5, 'a', 'b', 'SP', 'True')"});
    data::DataModule module(settingsFor(database.path()));
    EXPECT_FALSE(module.connection().connected()) << "built closed";
    std::vector<std::string> log;
    std::vector<std::unique_ptr<OpenOrder>> links;
    const std::pair<const char*, db::DataSource*> sources[] = {
        {"ds_produto", &module.productSource()},
        {"dsConfSist", &module.configurationSource()},
        {"dsquadro", &module.listSource()},
        {"ds_promocao", &module.promotionSource()},
    };
    for (const auto& [name, source] : sources) {
        auto link = std::make_unique<OpenOrder>();
        link->log = &log;
        link->name = name;
        EXPECT_EQ(source->name(), name);
        EXPECT_FALSE(source->dataset()->active()) << "bound before anything opens";
        link->setDataSource(source);
        links.push_back(std::move(link));
    }
    EXPECT_EQ(module.productSource().dataset(), &module.productTable());
    EXPECT_EQ(module.configurationSource().dataset(), &module.configurationTable());
    EXPECT_EQ(module.listSource().dataset(), &module.listTable());
    EXPECT_EQ(module.promotionSource().dataset(), &module.promotionQuery());
    log.push_back("bound");
    module.open();
    EXPECT_EQ(log, (std::vector<std::string>{"bound", "ds_produto", "dsConfSist", "dsquadro",
                                             "ds_promocao"}));
    EXPECT_TRUE(module.connection().connected());
    EXPECT_TRUE(module.transaction().inProgress());
    EXPECT_EQ(module.ticketField().text(), "31");
    // Both the promotion query and the list table show member 5, the only member inserted.
    EXPECT_EQ(module.promotionCodeField().text(), "5");
    EXPECT_EQ(module.listCodeField().text(), "5");
    // The field counts pin how many fields each dataset exposes once open.
    EXPECT_EQ(module.promotionQuery().fields().size(), 15u);
    EXPECT_EQ(module.listTable().fields().size(), 15u);
    EXPECT_EQ(module.configurationTable().fields().size(), 26u);
    EXPECT_EQ(module.productTable().fields().size(), 6u);
    // Each link is detached from its source before the links, and then the module, are destroyed.
    for (auto& link : links) link->setDataSource(nullptr);
}

// Each case breaks one part of a fresh database; open must throw a base::Exception whose kind
// matches and whose message begins with the given text.
TEST(DataModule, ABrokenDatabaseEndsTheOpen) {
    struct Case {
        const char* what;
        std::vector<std::string> change;
        std::string kind;
        std::string message;  // start of the message
    };
    const Case cases[] = {
        {"no configuration table",
         {"drop table TBL_CONFIGURACAO"},
         "EIBInterBaseError",
         "Undefined name\r\nDynamic SQL Error\r\nSQL error code = -204\r\nTable unknown"},
        {"no list index",
         {"drop index IND_COD_MEM"},
         "EListError",
         "List index out of bounds (-1)"},
        {"no photo column",
         {"alter table TBL_MEMBROS drop MEM_FOTO"},
         "EDatabaseError",
         "tbl_quadro: Field 'MEM_FOTO' not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbtest::TestDatabase database;
        database.execute(c.change);
        data::DataModule module(settingsFor(database.path()));
        try {
            module.open();
            // ADD_FAILURE rather than FAIL, so the cleanup checks below still run and the loop
            // goes on to the next case.
            ADD_FAILURE() << "the module must not load";
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // substr keeps the first c.message.size() characters, so only the start must match;
            // the full message is printed on mismatch.
            EXPECT_EQ(e.message().substr(0, c.message.size()), c.message) << e.message();
        }
        // What was open is closed again, while the module still stands: the
        // file can be taken over at once.
        EXPECT_FALSE(module.connection().connected());
        EXPECT_FALSE(module.transaction().inProgress());
        for (db::Dataset* dataset : std::initializer_list<db::Dataset*>{
                 &module.productTable(), &module.configurationTable(), &module.listTable(),
                 &module.promotionQuery()})
            EXPECT_FALSE(dataset->active()) << dataset->name();
        // A separate connection opening the same file shows that nothing left by the failed module
        // still holds it.
        auto other = database.connection();
        EXPECT_NO_THROW(other->open());
    }
}

TEST(DataModule, AnUnreachableServerFailsAtTheFirstDatasetNotAtTheConnection) {
    // Nothing listens on this port; the connection's own step fails quietly,
    // and the error that ends the load is the one from opening tbl_produto.
    data::DataModule module(
        settingsFor("127.0.0.1/3999:/nowhere/painel.fdb", {"user_name=sysdba", "password=x"}));
    try {
        module.open();
        // FAIL returns from the test at once, skipping the catch checks when open wrongly
        // succeeds.
        FAIL() << "the module must not load";
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_STREQ(e.kind(), "EIBInterBaseError");
        EXPECT_NE(e.message().find("Unable to complete network request"), std::string::npos)
            << e.message();
    }
}

TEST(DataModule, AWrongPasswordOnTheServerIsReported) {
    // Skipped unless a server is available; the file does not exist, yet the error reported must
    // be the one about the password.
    DBTEST_REQUIRE_SERVER(server);
    data::DataModule module(settingsFor(server.databaseName("no-such.fdb"),
                                        {"user_name=" + server.user, "password=wrong-one"}));
    try {
        module.open();
        FAIL() << "the module must not load";
    } catch (const db::EIBInterBaseError& e) {
        EXPECT_NE(e.message().find("password"), std::string::npos) << e.message();
    }
}

}  // namespace
