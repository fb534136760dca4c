/*
 * Runs a select given as lines: the text is joined and prepared on the cursor's statement at an
 * open, and reused as long as that statement stays prepared.
 */
#include "db/query.hpp"

namespace db {

Query::Query(std::string name) : SqlDataset(std::move(name)) {}

Query::~Query() { close(); }

void Query::setSql(std::vector<std::string> lines) {
    close();
    releaseCursor();
    sql_ = std::move(lines);
}

std::string Query::sqlText() const {
    std::string text;
    for (std::size_t i = 0; i < sql_.size(); ++i) {
        if (i) text += "\r\n";
        text += sql_[i];
    }
    return text;
}

bool Query::prepared() const noexcept { return cursorPrepared(); }

std::vector<Column> Query::openCursor() {
    activateConnection();
    Statement& statement = cursorStatement();
    // An earlier open in the same transaction leaves it prepared, so only the first open pays for
    // it.
    if (!statement.prepared()) statement.prepare(sqlText());
    return startCursor();
}

}  // namespace db
