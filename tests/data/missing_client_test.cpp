// A machine without the database client: the module's first component
// fails to load it, and that failure ends the module's construction. Its own
// program, since a process loads the client library only once.

#include "data/data_module.hpp"
#include "db/errors.hpp"

#include <gtest/gtest.h>

TEST(DataModule, AMissingClientLibraryIsAClientError) {
    try {
        data::DataModule module(
            {"/tmp/whatever.fdb", {"user_name=sysdba"}, "libnot-there-fbclient.so"});
        FAIL() << "the module must not load";
    } catch (const db::EIBClientError& e) {
        EXPECT_STREQ(e.kind(), "EIBClientError");
        EXPECT_EQ(e.message(),
                  "InterBase library libnot-there-fbclient.so not found in the path. Please "
                  "install InterBase to use this functionality");
    }
}
