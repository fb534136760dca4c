#pragma once
// What the database's catalogue says about tables, as read in a transaction:
// each relation's columns, indexes and whether it is a plain table. A
// connection keeps one. Every question is a read in the asker's transaction,
// but one statement also reads the relations named with the question (the
// other tables a refresh is about to open), and their first question in the
// same run of the transaction is answered from it.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Connection;
class Statement;
class Transaction;

struct IndexDef {
    std::string name;  // trailing blanks removed
    bool unique = false;
    bool descending = false;
    std::vector<std::string> fields;  // in segment order
    bool primary() const noexcept { return name.starts_with("RDB$PRIMARY"); }
};

struct CatalogueColumn {
    std::string name;  // trailing blanks removed
    bool computed = false;
};

struct CatalogueRelation {
    // A relation the catalogue does not know has no columns and no indexes.
    bool plainTable = false;               // system flag 0 and a row key of 8 bytes
    std::vector<CatalogueColumn> columns;  // in position order
    std::vector<IndexDef> indexes;         // in index id order
};

class Catalogue {
public:
    explicit Catalogue(Connection& connection);
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The entry of relation (a name as the catalogue stores it), read in the
    // transaction, which must be in progress. When it is read, the relations
    // in alsoAsk are read with it, except names that could make the shared
    // statement fail. A failure is the server's error for the relation's own
    // read.
    CatalogueRelation relation(Transaction& transaction, const std::string& relation,
                               const std::vector<std::string>& alsoAsk = {});

    // Drops what was read in a transaction that goes away.
    void forget(const Transaction* transaction) noexcept;

private:
    Connection& connection_;
    std::unique_ptr<Statement> statement_;
    // Read along with another relation and not yet asked for, by name
    // without trailing blanks.
    std::map<std::string, CatalogueRelation> readAhead_;
};

}  // namespace db
