#pragma once
// A dataset over the rows of an SQL select given as lines. The statement is
// prepared at the first open in a transaction and kept until that
// transaction ends. A query is never modifiable.

#include "db/sql_dataset.hpp"

#include <string>
#include <vector>

namespace db {

class Query : public SqlDataset {
public:
    explicit Query(std::string name);
    ~Query() override;

    const std::vector<std::string>& sql() const noexcept { return sql_; }
    // Closes the query and drops a statement prepared from the old lines.
    void setSql(std::vector<std::string> lines);
    // The lines joined by carriage return and line feed.
    std::string sqlText() const;
    // Whether the statement is still prepared from an earlier open.
    bool prepared() const noexcept;

    bool canModify() const override { return false; }

protected:
    std::vector<Column> openCursor() override;

private:
    std::vector<std::string> sql_;
};

}  // namespace db
