#pragma once
// What a connection opens: the database, the "name=value" lines of its
// connection request and the client library that carries it. The panel's
// data module, its server watch and its live ticket reader each attach to
// the same database with the same target.

#include <string>
#include <vector>

namespace db {

inline constexpr const char* kDefaultClientLibrary = "libfbclient.so.2";

struct ConnectionTarget {
    // Handed to the client library unchanged: a file, or "host:path",
    // "host/port:path" for a server.
    std::string databaseName;
    std::vector<std::string> params;  // "user_name=...", "password=..."
    std::string clientLibrary = kDefaultClientLibrary;
};

}  // namespace db
