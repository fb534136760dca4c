#include "db/catalogue.hpp"

#include "db/connection.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

#include <algorithm>

namespace db {

namespace {

// More names than this in one statement are left to later questions; the
// panel asks about three.
constexpr std::size_t kMostNames = 8;
// Relation names are CHAR(31); a longer one fails its own read.
constexpr std::size_t kNameLength = 31;

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A name another table's read may carry along without risk of making the
// shared statement fail: short enough, and plain ASCII so that no character
// set question arises.
bool safeToShare(const std::string& name) {
    return name.size() <= kNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

enum Section { kRelationRow = 0, kColumnRow = 1, kIndexRow = 2 };

// One statement for count relations: each relation's row (system flag, row
// key length), its columns in position order (name, computed) and its
// indexes with their segments (index name, field, unique flag, index type),
// each index's segments together in segment order. The names are given
// once for each of the three parts.
std::string catalogueSql(std::size_t count) {
    std::string marks;
    for (std::size_t i = 0; i < count; ++i) marks += i ? ", ?" : "?";
    return "select RDB$RELATION_NAME, 0, RDB$RELATION_NAME, RDB$RELATION_NAME, RDB$SYSTEM_FLAG, "
           "RDB$DBKEY_LENGTH, 0, 0 "
           "from RDB$RELATIONS where RDB$RELATION_NAME in (" +
           marks +
           ") "
           "union all "
           "select r.RDB$RELATION_NAME, 1, r.RDB$FIELD_NAME, r.RDB$FIELD_NAME, "
           "case when f.RDB$COMPUTED_BLR is null then 0 else 1 end, 0, r.RDB$FIELD_POSITION, 0 "
           "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
           "where r.RDB$RELATION_NAME in (" +
           marks +
           ") "
           "union all "
           "select i.RDB$RELATION_NAME, 2, i.RDB$INDEX_NAME, s.RDB$FIELD_NAME, i.RDB$UNIQUE_FLAG, "
           "i.RDB$INDEX_TYPE, i.RDB$INDEX_ID, s.RDB$FIELD_POSITION "
           "from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
           "where i.RDB$RELATION_NAME in (" +
           marks +
           ") "
           "order by 1, 2, 7, 3, 8";
}

constexpr int kPlainRowKeyLength = 8;

}  // namespace

Catalogue::Catalogue(Connection& connection) : connection_(connection) {}

Catalogue::~Catalogue() = default;

void Catalogue::forget(const Transaction* transaction) noexcept {
    if (statement_ && &statement_->transaction() == transaction) {
        statement_.reset();
        readAhead_.clear();
    }
}

CatalogueRelation Catalogue::relation(Transaction& transaction, const std::string& relation,
                                      const std::vector<std::string>& alsoAsk) {
    // Every end of a transaction releases its statements: an unprepared
    // statement means what was read ahead belongs to an earlier run.
    if (!statement_ || &statement_->transaction() != &transaction || !statement_->prepared())
        readAhead_.clear();
    const std::string key = trimRight(relation);
    if (auto found = readAhead_.find(key); found != readAhead_.end()) {
        CatalogueRelation entry = std::move(found->second);
        readAhead_.erase(found);
        return entry;
    }

    std::vector<std::string> names{relation};
    std::vector<std::string> keys{key};
    for (const std::string& other : alsoAsk) {
        std::string otherKey = trimRight(other);
        if (names.size() == kMostNames || !safeToShare(other) || readAhead_.count(otherKey) ||
            std::find(keys.begin(), keys.end(), otherKey) != keys.end())
            continue;
        names.push_back(other);
        keys.push_back(std::move(otherKey));
    }

    const std::string sql = catalogueSql(names.size());
    if (!statement_ || &statement_->transaction() != &transaction)
        statement_ = std::make_unique<Statement>(connection_, transaction);
    if (!statement_->prepared() || statement_->sql() != sql) statement_->prepare(sql);
    Statement& s = *statement_;
    int param = 0;
    for (int part = 0; part < 3; ++part)
        for (const std::string& name : names) s.setBytes(param++, name);
    s.execute();

    // Nothing is kept from a read that fails half-way.
    std::map<std::string, CatalogueRelation> read;
    for (const std::string& k : keys) read[k];
    while (s.fetch()) {
        auto entry = read.find(trimRight(s.value(0).bytes));
        if (entry == read.end()) continue;
        CatalogueRelation& r = entry->second;
        const Value a = s.value(4);
        const Value b = s.value(5);
        switch (s.value(1).integer) {
        case kRelationRow:
            r.plainTable = (a.null || a.integer == 0) && !b.null && b.integer == kPlainRowKeyLength;
            break;
        case kColumnRow: r.columns.push_back({trimRight(s.value(2).bytes), a.integer != 0}); break;
        case kIndexRow: {
            std::string name = trimRight(s.value(2).bytes);
            if (r.indexes.empty() || r.indexes.back().name != name) {
                IndexDef index;
                index.name = std::move(name);
                index.unique = a.integer == 1;
                index.descending = b.integer == 1;
                r.indexes.push_back(std::move(index));
            }
            r.indexes.back().fields.push_back(trimRight(s.value(3).bytes));
            break;
        }
        default: break;
        }
    }
    CatalogueRelation entry = std::move(read[key]);
    read.erase(key);
    for (auto& [k, other] : read) readAhead_[k] = std::move(other);
    return entry;
}

}  // namespace db
