// Which connection strings go to a server and which name a local file that
// the embedded engine opens (and gets a lock folder for).

#include "db/embedded_engine.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(ConnectionString, RemoteOrLocal) {
    struct Case {
        std::string name;
        bool remote;
    };
    const Case cases[] = {
        {"/var/lib/painel/painel.fdb", false},
        {"painel.fdb", false},
        {"C:\\Zelmorin\\Banco\\ZELMORIN.GDB", false},
        {"/srv/a:b.fdb", false},
        {"./a:b.fdb", false},
        {"server:/var/lib/painel/painel.fdb", true},
        {"127.0.0.1:/srv/painel.fdb", true},
        {"127.0.0.1/3051:/srv/painel.fdb", true},
        {"server/gds_db:C:\\db.fdb", true},
        {"inet://server:3050/srv/painel.fdb", true},
    };
    for (const Case& c : cases) EXPECT_EQ(db::isRemoteDatabase(c.name), c.remote) << c.name;
}
