/*
 * Implements the dataset machinery shared by all subclasses on top of a subclass's cursor. open
 * runs the cursor, binds each field to a column by name, and fetches only as many rows as the
 * widest linked control shows. Later rows are fetched as moves reach them. The cache, the current
 * index and the bof/eof flags change together. Editing works on a separate buffer, which valueFor
 * returns for the current row until post copies it into the cache or cancel drops it. Each change
 * is told to every link of every source before the call returns.
 */
#include "db/dataset.hpp"

#include "base/text.hpp"

#include "db/data_source.hpp"
#include "db/errors.hpp"

#include <algorithm>
#include <cctype>

namespace db {
namespace {

bool editing(DatasetState state) {
    return state == DatasetState::Edit || state == DatasetState::Insert;
}

}  // namespace

Dataset::Dataset(std::string name) : name_(std::move(name)) {}

Dataset::~Dataset() {
    // Subclasses close in their own destructor, while their cursor still
    // exists; here only the links are let go.
    for (DataSource* source : sources_.items()) source->datasetGone({});
}

IntegerField& Dataset::addIntegerField(std::string fieldName) {
    auto field = std::make_unique<IntegerField>(*this, std::move(fieldName));
    auto& ref = *field;
    fields_.push_back(std::move(field));
    return ref;
}

StringField& Dataset::addStringField(std::string fieldName, int size) {
    auto field = std::make_unique<StringField>(*this, std::move(fieldName), size);
    auto& ref = *field;
    fields_.push_back(std::move(field));
    return ref;
}

Field* Dataset::findField(std::string_view fieldName) const {
    for (const auto& field : fields_)
        if (base::sameName(field->fieldName(), fieldName)) return field.get();
    return nullptr;
}

void Dataset::raise(std::string_view message, std::source_location where) const {
    throw EDatabaseError(name_ + ": " + std::string(message), where);
}

void Dataset::checkActive(std::source_location where) const {
    if (!active()) raise("Cannot perform this operation on a closed dataset", where);
}

void Dataset::setActive(bool active) {
    if (active)
        open();
    else
        close();
}

void Dataset::open() {
    if (active()) return;
    // Runs before the try: if it throws, the dataset is still closed and nothing has to be undone.
    columns_ = openCursor();
    try {
        bindFields();
        rows_.clear(/*keepFirstChunk=*/true);
        allFetched_ = false;
        modified_ = false;
        state_ = DatasetState::Browse;
        // Example: with a grid link whose bufferCount is 20, rowsWanted is 20, so rows 0 to 19 are
        // fetched here.
        fetchTo(rowsWanted() - 1);
    } catch (...) {
        // A failure in binding or in the first fetch returns the dataset to closed and releases
        // the cursor before the error is passed on.
        state_ = DatasetState::Inactive;
        rows_.clear(/*keepFirstChunk=*/false);
        columns_.clear();
        for (auto& field : fields_) field->column_ = -1;
        closeCursor();
        throw;
    }
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    notifyActive();
}

void Dataset::bindFields() {
    // Every field is unbound first, so a field left out of a reopened cursor keeps no stale column
    // index.
    for (auto& field : fields_) field->column_ = -1;
    for (auto& field : fields_) {
        auto column = std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) {
            return base::sameName(c.name, field->fieldName());
        });
        // One field with no matching column fails the whole open.
        if (column == columns_.end()) raise("Field '" + field->fieldName() + "' not found");
        field->checkColumn(*column);
        field->column_ = static_cast<int>(column - columns_.begin());
    }
}

void Dataset::close() noexcept {
    if (!active()) return;
    closeCursor();
    state_ = DatasetState::Inactive;
    rows_.clear(/*keepFirstChunk=*/false);
    columns_.clear();
    editBuffer_ = Record{};
    for (auto& field : fields_) field->column_ = -1;
    current_ = -1;
    eof_ = bof_ = true;
    allFetched_ = false;
    modified_ = false;
    // Controls only blank themselves on a close; nothing there may fail.
    try {
        // Swallowing errors here keeps close noexcept; the dataset is already closed either way.
        notifyActive();
    } catch (...) {}
}

// Never less than 1, so a dataset with no links still fetches its first row.
int Dataset::rowsWanted() const {
    int wanted = 1;
    for (DataSource* source : sources_.items())
        for (DataLink* link : source->links()) wanted = std::max(wanted, link->bufferCount());
    return wanted;
}

bool Dataset::fetchRow(RowCache& rows) {
    Record record;
    if (!fetchRecord(record)) return false;
    rows.append(record);
    return true;
}

bool Dataset::fetchTo(int index) {
    if (index < 0) return false;
    // Fetches one row at a time until index is cached or the cursor runs out; once allFetched_ is
    // set, the cursor is not asked again.
    while (static_cast<int>(rows_.size()) <= index && !allFetched_)
        if (!fetchRow(rows_)) allFetched_ = true;
    // Example: with 3 rows cached and all of them fetched, fetchTo(2) is true and fetchTo(3) is
    // false.
    return index < static_cast<int>(rows_.size());
}

void Dataset::first() {
    checkActive();
    checkBrowseMode();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    notifyScrolled();
}

void Dataset::next() { step(+1, std::source_location::current()); }

void Dataset::prior() { step(-1, std::source_location::current()); }

void Dataset::step(int by, std::source_location where) {
    checkActive(where);
    checkBrowseMode();
    // Moving on: the end ahead is eof, the one left behind bof.
    bool& ahead = by > 0 ? eof_ : bof_;
    bool& behind = by > 0 ? bof_ : eof_;
    // Already at that end: no fetch is tried, nothing moves and no link is told.
    if (ahead) return;
    const int to = current_ + by;
    if (fetchTo(to)) {
        current_ = to;
        behind = false;
        notifyScrolled();
    } else {
        // Past the last row, current stays where it was and no link is told; only the flag records
        // the end.
        ahead = true;
    }
}

void Dataset::last() {
    checkActive();
    checkBrowseMode();
    // Reads the whole cursor, so the final row's index is known.
    while (!allFetched_)
        if (!fetchRow(rows_)) allFetched_ = true;
    current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    notifyScrolled();
}

bool Dataset::moveTo(int index) {
    checkActive();
    checkBrowseMode();
    if (!fetchTo(index)) return false;
    // A move to the row that is already current sends no notification and leaves bof and eof as
    // they were.
    if (index != current_) {
        current_ = index;
        bof_ = eof_ = false;
        notifyScrolled();
    }
    return true;
}

void Dataset::setState(DatasetState state) {
    if (state_ == state) return;
    state_ = state;
    notifyEditing();
}

void Dataset::edit() {
    checkActive();
    if (editing(state_)) return;
    // A refused prepareToModify throws before any state has changed.
    if (!prepareToModify()) raise("Cannot modify a read-only dataset");
    if (rows_.empty()) {
        insert();
        return;
    }
    // The buffer starts as a copy of the cached row, so fields that are not set keep their values.
    editBuffer_ = rows_.record(static_cast<std::size_t>(current_));
    modified_ = false;
    setState(DatasetState::Edit);
}

void Dataset::insert() {
    checkActive();
    checkBrowseMode();
    if (!prepareToModify()) raise("Cannot modify a read-only dataset");
    // The new row stands in the cache at the current position while it is
    // being inserted, so controls that list rows show it where it will be.
    int at = std::max(current_, 0);
    editBuffer_ = Record{};
    editBuffer_.values.resize(columns_.size());
    // The row goes at max(current, 0); on an empty dataset current is -1, so the new row is index
    // 0.
    rows_.insert(static_cast<std::size_t>(at), editBuffer_);
    current_ = at;
    modified_ = false;
    eof_ = bof_ = false;
    setState(DatasetState::Insert);
    notifyScrolled();
}

void Dataset::post() {
    checkActive();
    if (!editing(state_)) return;
    // Controls write their pending text first; if one of them throws, nothing is posted and the
    // row stays in edit.
    notifyUpdateData();
    const auto row = static_cast<std::size_t>(current_);
    if (state_ == DatasetState::Insert) {
        // postRecord may write into the buffer, for example an inserted row's key, so the cache is
        // only replaced after it returns; if it throws, the cache and the state are left
        // unchanged.
        postRecord(editBuffer_, nullptr);
    } else {
        // Copied before replace overwrites the cached row.
        const Record original = rows_.record(row);
        postRecord(editBuffer_, &original);
    }
    rows_.replace(row, editBuffer_);
    modified_ = false;
    setState(DatasetState::Browse);
    notifyRecordChanged(nullptr);
}

void Dataset::cancel() {
    if (!editing(state_)) return;
    if (state_ == DatasetState::Insert) {
        rows_.erase(static_cast<std::size_t>(current_));
        // Example: an insert into an empty dataset then a cancel leaves current at min(0, -1) =
        // -1, with bof and eof set.
        current_ = std::min(current_, static_cast<int>(rows_.size()) - 1);
        if (rows_.empty()) eof_ = bof_ = true;
    }
    editBuffer_ = Record{};
    modified_ = false;
    setState(DatasetState::Browse);
    notifyScrolled();
}

void Dataset::remove() {
    checkActive();
    if (state_ == DatasetState::Insert) {
        // Deleting a row that is still being inserted only drops it; the store is not touched.
        cancel();
        return;
    }
    if (rows_.empty()) raise("Cannot perform this operation on an empty dataset");
    if (!prepareToModify()) raise("Cannot modify a read-only dataset");
    // The store is written first; if deleteRecord throws, the cache still holds the row.
    deleteRecord(rows_.record(static_cast<std::size_t>(current_)));
    rows_.erase(static_cast<std::size_t>(current_));
    editBuffer_ = Record{};
    modified_ = false;
    // The row after the deleted one moves up into its place; past the end,
    // the new last row becomes current.
    if (current_ >= static_cast<int>(rows_.size()) && !fetchTo(current_))
        current_ = static_cast<int>(rows_.size()) - 1;
    // Example: deleting row 4 of 5 fully fetched rows leaves 4 rows; fetchTo(4) fails, so row 3
    // becomes current.
    if (rows_.empty()) eof_ = bof_ = true;
    if (state_ != DatasetState::Browse) setState(DatasetState::Browse);
    notifyScrolled();
}

void Dataset::checkBrowseMode() {
    checkActive();
    if (!editing(state_)) return;
    notifyUpdateData();
    // Only setFieldValue sets modified_, so an edit in which no field was written is cancelled
    // rather than posted.
    if (modified_)
        post();
    else
        cancel();
}

// The base class refuses every write; subclasses that can modify override these.
void Dataset::postRecord(Record&, const Record*) { raise("Cannot modify a read-only dataset"); }

void Dataset::deleteRecord(const Record&) { raise("Cannot modify a read-only dataset"); }

std::optional<Value> Dataset::valueFor(const Field& field, int row) const {
    if (!active() || field.column_ < 0 || row < 0) return std::nullopt;
    // The current row reads the edit buffer, so controls see typed values before they are posted.
    if (editing(state_) && row == current_)
        return editBuffer_.values[static_cast<std::size_t>(field.column_)];
    if (row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_.value(static_cast<std::size_t>(row), static_cast<std::size_t>(field.column_));
}

std::optional<Value> Dataset::currentValue(const Field& field) const {
    return valueFor(field, current_);
}

void Dataset::setFieldValue(Field& field, Value value) {
    checkActive();
    if (!editing(state_)) raise("Dataset not in edit or insert mode");
    // An unbound field stores nothing and sends no notification.
    if (field.column_ < 0) return;
    editBuffer_.values[static_cast<std::size_t>(field.column_)] = std::move(value);
    modified_ = true;
    notifyRecordChanged(&field);
}

// Links may come and go while they are told of a change (a control that
// rebinds in its handler); the lists see to it.
template <typename Tell>
static void forEachLink(const base::ObserverList<DataSource>& sources, Tell tell) {
    sources.notify([&](const DataSource& source) { source.notifyLinks(tell); });
}

void Dataset::notifyActive() {
    forEachLink(sources_, [](DataLink& l) { l.activeChanged(); });
}
void Dataset::notifyScrolled() {
    forEachLink(sources_, [](DataLink& l) { l.scrolled(); });
}
void Dataset::notifyRecordChanged(const Field* field) {
    forEachLink(sources_, [field](DataLink& l) { l.recordChanged(field); });
}
void Dataset::notifyEditing() {
    forEachLink(sources_, [](DataLink& l) { l.editingChanged(); });
}
void Dataset::notifyUpdateData() {
    forEachLink(sources_, [](DataLink& l) { l.updateData(); });
}

}  // namespace db
