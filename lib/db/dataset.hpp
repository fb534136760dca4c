#pragma once
// A dataset: an ordered set of rows read through a cursor, a current row,
// an end flag, an edit buffer, and the persistent fields that read them.
// Subclasses supply the cursor (a table, a query, or memory in tests); this
// class owns what every dataset does the same way: the row cache, the moves,
// editing, field binding, and telling bound controls about every change
// before the operation returns.

#include "base/observer_list.hpp"
#include "db/field.hpp"
#include "db/record.hpp"
#include "db/row_cache.hpp"

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class DataSource;

enum class DatasetState { Inactive, Browse, Edit, Insert };

class Dataset {
public:
    // Rows are cached in chunks of this many.
    static constexpr int kBufferChunks = 1000;

    explicit Dataset(std::string name);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const std::string& name() const noexcept { return name_; }

    // Persistent fields, owned by the dataset, in declaration order.
    IntegerField& addIntegerField(std::string fieldName);
    StringField& addStringField(std::string fieldName, int size = 20);
    const std::vector<std::unique_ptr<Field>>& fields() const noexcept { return fields_; }
    // Case-insensitive lookup; nullptr when there is no such field.
    Field* findField(std::string_view fieldName) const;

    // Opening and closing. open() does nothing on an open dataset.
    void open();
    void close() noexcept;
    void setActive(bool active);
    bool active() const noexcept { return state_ != DatasetState::Inactive; }
    DatasetState state() const noexcept { return state_; }

    // Moves. On a closed dataset they fail; while editing they post a changed
    // row (or cancel an unchanged one) before moving.
    void first();
    void next();
    void prior();
    void last();
    // Makes the row at index current (fetching up to it); false if none.
    bool moveTo(int index);
    bool eof() const noexcept { return eof_; }
    bool bof() const noexcept { return bof_; }
    bool isEmpty() const noexcept { return rows_.empty() && state_ != DatasetState::Insert; }

    // The current row's index in the cache; -1 when there is none.
    int currentIndex() const noexcept { return current_; }
    int fetchedCount() const noexcept { return static_cast<int>(rows_.size()); }
    bool allFetched() const noexcept { return allFetched_; }
    // Fetches until the row at index is cached; false if the rows end before.
    bool fetchTo(int index);
    // Rows the cache has room for before it grows by another chunk.
    std::size_t cacheCapacity() const noexcept { return rows_.capacity(); }

    // Editing. edit() on an empty dataset inserts instead.
    virtual bool canModify() const { return false; }
    // Called on an open dataset as a change starts (edit, insert, delete):
    // whatever writing needs that was left until it is needed is done here.
    // False when the dataset cannot be changed.
    virtual bool prepareToModify() { return canModify(); }
    void edit();
    void insert();
    void post();
    void cancel();
    void remove();
    // Completes a pending edit: writes controls' pending text, then posts if
    // the row changed, cancels if it did not.
    void checkBrowseMode();
    bool modified() const noexcept { return modified_; }

    // Column list of the open cursor.
    const std::vector<Column>& columns() const noexcept { return columns_; }

    // The value a field reads: the edit buffer for the current row while
    // editing, the cached row otherwise; nothing for none.
    std::optional<Value> valueFor(const Field& field, int row) const;
    std::optional<Value> currentValue(const Field& field) const;

    // "<name>: <message>" as an EDatabaseError.
    [[noreturn]] void raise(std::string_view message,
                            std::source_location where = std::source_location::current()) const;

    // Kept by DataSource::setDataset and the source's destructor.
    void addSource(DataSource* source, base::PassKey<DataSource>) { sources_.add(source); }
    void removeSource(DataSource* source, base::PassKey<DataSource>) noexcept {
        sources_.remove(source);
    }

protected:
    // Runs the dataset's statement (connecting first if needed) and returns
    // its column list. The cursor then delivers rows through fetchRecord.
    virtual std::vector<Column> openCursor() = 0;
    // The next row of the cursor; false once the rows are exhausted.
    virtual bool fetchRecord(Record& out) = 0;
    // The same, written straight into the cache (beginRow, add, endRow);
    // by default through fetchRecord.
    virtual bool fetchRow(RowCache& rows);
    // Releases the cursor; never fails.
    virtual void closeCursor() noexcept = 0;
    // Writes a row to the store: the inserted one, or the edited one whose
    // original is given. Fills in the key of an inserted row if it can.
    virtual void postRecord(Record& record, const Record* original);
    virtual void deleteRecord(const Record& record);

private:
    friend class Field;

    void bindFields();
    void checkActive(std::source_location where = std::source_location::current()) const;
    // next (by +1) and prior (by -1).
    void step(int by, std::source_location where);
    int rowsWanted() const;
    void setState(DatasetState state);
    void notifyActive();
    void notifyScrolled();
    void notifyRecordChanged(const Field* field);
    void notifyEditing();
    void notifyUpdateData();
    void setFieldValue(Field& field, Value value);

    std::string name_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Column> columns_;
    RowCache rows_{kBufferChunks};
    base::ObserverList<DataSource> sources_;
    Record editBuffer_;
    DatasetState state_ = DatasetState::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool allFetched_ = false;
    bool modified_ = false;
};

}  // namespace db
