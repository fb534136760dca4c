#pragma once
// The demo shop: products, promotions with photos, a configuration row.

#include "db/connection.hpp"

#include <string>

namespace paineldb {

// Fills the panel's tables of an empty database and writes the promotion
// photos into photoFolder. Returns what it did, for the user.
std::string fillDemo(db::Connection& connection, const std::string& photoFolder,
                     const std::string& photoPrefix);

}  // namespace paineldb
