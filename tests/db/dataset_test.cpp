// The generic dataset over rows in memory: moves and the end flag, the row
// cache, field texts, editing, and what bound controls are told.

#include "db/data_source.hpp"
#include "db/errors.hpp"
#include "support/memory_dataset.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace db;
using painel_test::MemoryDataset;

namespace {

// Builds a column description; length and scale stay 0 unless given, and the binding cases below
// depend on the kind, length and scale set here.
Column col(std::string name, ColumnKind kind, int length = 0, int scale = 0) {
    Column c;
    c.name = std::move(name);
    c.kind = kind;
    c.length = length;
    c.scale = scale;
    return c;
}

// Builds a two-value record in column order, code then name; a missing value becomes a default
// Value, which the FieldTexts test reads back as null and empty text.
Record row(std::optional<std::int64_t> code, std::optional<std::string> name) {
    Record r;
    r.values.push_back(code ? MemoryDataset::integer(*code) : Value{});
    r.values.push_back(name ? MemoryDataset::string(*name) : Value{});
    return r;
}

// The name column is 90 long, but List binds its field with size 10, so a stored value of 11
// characters fails only when read.
std::vector<Column> listColumns() {
    return {col("MEM_CODIGO", ColumnKind::Integer), col("MEM_NOME", ColumnKind::String, 90)};
}

// The table member is declared first, so it is constructed before the two field references that
// are taken from it.
struct List {
    MemoryDataset table;
    IntegerField& code;
    StringField& name;
    explicit List(std::vector<Record> rows, bool modifiable = true)
        : table("tbl_quadro", listColumns(), std::move(rows), modifiable),
          code(table.addIntegerField("MEM_CODIGO")),
          name(table.addStringField("MEM_NOME", 10)) {}
};

// Records every notification a control would get, as text.
struct RecordingLink : DataLink {
    // One entry per notification, in the order received, so tests can compare whole sequences.
    std::vector<std::string> events;
    // Reported as the control's buffer count; FetchesLazilyInChunks sets 15 and expects open to
    // fetch exactly that many rows.
    int rows = 1;
    int bufferCount() const override { return rows; }
    void activeChanged() override { events.push_back(active() ? "open" : "closed"); }
    // A null field means the whole record changed and is logged as "record"; otherwise the field's
    // name is logged.
    void recordChanged(const Field* f) override {
        events.push_back(f ? "field " + f->fieldName() : "record");
    }
    void scrolled() override { events.push_back("scrolled"); }
    void editingChanged() override { events.push_back("editing"); }
};

// Reads the code before each next and tests eof only after it, because eof turns true only when
// next is called on the last row; four rows therefore give four texts.
std::vector<std::string> codes(List& list) {
    std::vector<std::string> out;
    list.table.first();
    while (true) {
        out.push_back(list.code.text());
        list.table.next();
        if (list.table.eof()) break;
    }
    return out;
}

}  // namespace

TEST(Dataset, MovesAndTheEndFlag) {
    List list({row(3, "a"), row(7, "b"), row(9, "c"), row(12, "d")});
    list.table.open();
    EXPECT_EQ(list.code.text(), "3");
    EXPECT_FALSE(list.table.eof());
    // Just after open, the first row is current and bof is true, while eof is false as long as
    // there is a row.
    EXPECT_TRUE(list.table.bof());

    list.table.last();
    EXPECT_EQ(list.code.text(), "12");
    // Unlike reaching the last row by next, last sets eof at once.
    EXPECT_TRUE(list.table.eof());
    // Next at the end leaves the last row current, twice over, without error.
    list.table.next();
    list.table.next();
    EXPECT_EQ(list.code.text(), "12");
    EXPECT_TRUE(list.table.eof());

    list.table.first();
    EXPECT_FALSE(list.table.eof());
    EXPECT_EQ(list.code.text(), "3");
    list.table.next();
    list.table.next();
    list.table.next();
    EXPECT_EQ(list.code.text(), "12");
    EXPECT_FALSE(list.table.eof()) << "landing on the last row is not yet the end";
    list.table.next();
    EXPECT_TRUE(list.table.eof());
    // The extra parentheses keep the vector's commas from splitting the macro's arguments.
    EXPECT_EQ((codes(list)), (std::vector<std::string>{"3", "7", "9", "12"}));
}

TEST(Dataset, EmptyAndClosedDatasets) {
    List list({});
    // Moves on a closed dataset fail with the dataset's name in front.
    for (auto move : {&Dataset::first, &Dataset::next, &Dataset::last}) {
        // Each pointer to member is called on the same closed table, so all three moves must throw
        // the identical message.
        try {
            (list.table.*move)();
            FAIL() << "a move on a closed dataset must fail";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.kind(), "EDatabaseError");
            EXPECT_EQ(e.message(), "tbl_quadro: Cannot perform this operation on a closed dataset");
        }
    }
    // A field of a closed dataset reads as empty text rather than throwing.
    EXPECT_EQ(list.code.text(), "");

    list.table.open();
    EXPECT_TRUE(list.table.eof());
    EXPECT_TRUE(list.table.bof());
    EXPECT_NO_THROW(list.table.first());
    EXPECT_NO_THROW(list.table.next());
    EXPECT_NO_THROW(list.table.last());
    EXPECT_EQ(list.code.text(), "");
    // An open empty dataset has no current row, shown as index -1, and moves on it are no-ops.
    EXPECT_EQ(list.table.currentIndex(), -1);
}

TEST(Dataset, FieldTexts) {
    List list({row(-42, "abc       "), row(std::nullopt, std::nullopt),
               row(0, std::string("ab\0cd", 5)), row(5, "elevenchars")});
    list.table.open();
    EXPECT_EQ(list.code.text(), "-42");
    // Trailing blanks are part of the stored value and are not trimmed on read.
    EXPECT_EQ(list.name.text(), "abc       ") << "padding of a fixed-length column is kept";
    list.table.next();
    EXPECT_EQ(list.code.text(), "");
    EXPECT_EQ(list.name.text(), "");
    // A row built from nullopt reads as empty text and reports null.
    EXPECT_TRUE(list.code.isNull());
    list.table.next();
    EXPECT_EQ(list.code.text(), "0");
    // The string constructor with an explicit length keeps the zero byte in the stored value; only
    // the field's text stops there.
    EXPECT_EQ(list.name.text(), "ab") << "text ends at the first zero byte";
    list.table.next();
    EXPECT_EQ(list.code.text(), "5");
    // The fourth name has 11 characters against a field size of 10, so reading it throws a client
    // error, not a database error.
    try {
        (void)list.name.text();
        FAIL() << "a value longer than its field must fail on read";
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.message(), "Size Mismatch - Field MEM_NOME size is too small for data");
    }
}

TEST(Dataset, BindingChecksNamesAndKinds) {
    struct Case {
        std::vector<Column> columns;
        std::string message;
    };
    // An empty message means open must succeed. The second case shows names match regardless of
    // case, SmallInt binds to an integer field, and a string column of 5 binds to a field of 10. A
    // scale of -2 is refused even when the kind itself is Integer.
    const Case cases[] = {
        {{col("MEM_CODIGO", ColumnKind::Integer)}, "tbl_quadro: Field 'MEM_NOME' not found"},
        {{col("mem_codigo", ColumnKind::SmallInt), col("Mem_Nome", ColumnKind::String, 5)}, ""},
        {{col("MEM_CODIGO", ColumnKind::LargeInt), col("MEM_NOME", ColumnKind::String)},
         "tbl_quadro: Type mismatch for field 'MEM_CODIGO', expecting: Integer actual: LargeInt"},
        {{col("MEM_CODIGO", ColumnKind::Integer, 0, -2), col("MEM_NOME", ColumnKind::String)},
         "tbl_quadro: Type mismatch for field 'MEM_CODIGO', expecting: Integer actual: Integer"},
        {{col("MEM_CODIGO", ColumnKind::BCD, 0, -2), col("MEM_NOME", ColumnKind::String)},
         "tbl_quadro: Type mismatch for field 'MEM_CODIGO', expecting: Integer actual: BCD"},
        {{col("MEM_CODIGO", ColumnKind::Integer), col("MEM_NOME", ColumnKind::Date)},
         "tbl_quadro: Type mismatch for field 'MEM_NOME', expecting: String actual: Date"},
    };
    for (const auto& c : cases) {
        MemoryDataset table("tbl_quadro", c.columns, {});
        table.addIntegerField("MEM_CODIGO");
        table.addStringField("MEM_NOME", 10);
        if (c.message.empty()) {
            EXPECT_NO_THROW(table.open());
            EXPECT_TRUE(table.active());
        } else {
            try {
                table.open();
                ADD_FAILURE() << "expected: " << c.message;
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
            // A failed bind must not leave the table half open.
            EXPECT_FALSE(table.active()) << "a failed open leaves the dataset closed";
        }
    }
}

TEST(Dataset, FetchesLazilyInChunks) {
    std::vector<Record> rows;
    for (int i = 0; i < 2500; ++i) rows.push_back(row(i, "n"));
    List list(std::move(rows));
    DataSource source("dsquadro", &list.table);
    RecordingLink grid;
    // The grid shows 15 rows, so it is the largest control bound to the source.
    grid.rows = 15;
    grid.setDataSource(&source);

    list.table.open();
    EXPECT_EQ(list.table.fetchedCount(), 15) << "open fetches what the largest control shows";
    EXPECT_EQ(list.table.cacheCapacity(), 1000u);
    list.table.next();
    EXPECT_EQ(list.table.fetchedCount(), 15);
    // From index 1, fifteen more moves end on index 16, so rows 0 to 16 are fetched: 17 in all.
    for (int i = 0; i < 15; ++i) list.table.next();
    EXPECT_EQ(list.table.fetchedCount(), 17) << "moves past the cache fetch one row at a time";

    list.table.last();
    EXPECT_EQ(list.table.fetchedCount(), 2500);
    // fetchCount counts every fetch made, so 2500 for 2500 rows shows no row was read twice.
    EXPECT_EQ(list.table.fetchCount(), 2500) << "no row is fetched twice";
    // 2500 rows overflow the 1000 and 2000 capacities, and the next step of 1000 gives 3000.
    EXPECT_EQ(list.table.cacheCapacity(), 3000u) << "the cache grows by 1000 rows";
    EXPECT_EQ(list.code.text(), "2499");
    list.table.first();
    EXPECT_EQ(list.table.fetchCount(), 2500) << "first reads the cache";
    list.table.close();
    // Closing empties the fetched rows.
    EXPECT_EQ(list.table.fetchedCount(), 0);
}

TEST(Dataset, LastAndChangesDeepInACacheOfManyChunks) {
    std::vector<Record> rows;
    for (int i = 0; i < 3500; ++i) rows.push_back(row(i, "n" + std::to_string(i % 7)));
    List list(std::move(rows));
    list.table.open();
    list.table.last();
    EXPECT_EQ(list.code.text(), "3499");
    EXPECT_TRUE(list.table.eof());
    EXPECT_EQ(list.table.currentIndex(), 3499);
    // 3500 rows need four steps of 1000.
    EXPECT_EQ(list.table.cacheCapacity(), 4000u);

    // An edit, an insert and a delete in the middle; every other row keeps
    // its place and values.
    ASSERT_TRUE(list.table.moveTo(1500));
    // Order matters: the edit at 1500 comes first, the insert at 1200 then pushes it to 1501, and
    // the delete at 1000 brings it back to 1500.
    list.table.edit();
    list.code.setText("-1500");
    list.table.post();
    ASSERT_TRUE(list.table.moveTo(1200));
    list.table.insert();
    list.code.setText("-1");
    list.name.setText("novo");
    list.table.post();
    ASSERT_TRUE(list.table.moveTo(1000));
    list.table.remove();

    // Worked through: index 1000 now holds code 1001 (name n0, as 1001 mod 7 is 0), the inserted
    // row slid from 1200 to 1199, and 3499 holds the old last row.
    std::vector<std::string> seen;
    for (int i : {998, 999, 1000, 1199, 1200, 1201, 1500, 1501, 3499})
        seen.push_back(list.code.textAt(i) + "/" + list.name.textAt(i));
    // The insert put the new row before code 1200; the delete of code 1000
    // then moved every later row up by one.
    EXPECT_EQ(seen, (std::vector<std::string>{"998/n4", "999/n5", "1001/n0", "-1/novo", "1200/n3",
                                              "1201/n4", "-1500/n2", "1501/n3", "3499/n6"}));
    // One insert and one delete leave the row count at 3500.
    EXPECT_EQ(list.table.fetchedCount(), 3500);
    list.table.last();
    EXPECT_EQ(list.code.text(), "3499");
    EXPECT_EQ(list.table.stored().size(), 3500u);
}

TEST(Dataset, ControlsHearOfEveryChangeBeforeItReturns) {
    List list({row(1, "a"), row(2, "b")});
    DataSource source("dsquadro", &list.table);
    RecordingLink link;
    link.setDataSource(&source);
    // Only events from open onward are compared.
    link.events.clear();

    list.table.open();
    list.table.next();
    list.table.next();  // at the end: no move, no event
    list.table.edit();
    list.code.setText("9");
    list.table.first();  // completes the edit: posts, then moves
    list.table.close();
    // The second next is at the end and sends nothing. Moving away from a changed row posts it, so
    // "editing" and "record" come before the move's "scrolled".
    EXPECT_EQ(link.events,
              (std::vector<std::string>{"open", "scrolled", "editing", "field MEM_CODIGO",
                                        "editing", "record", "scrolled", "closed"}));
}

// A control may go away while the controls are being told of a change
// (a form closing in a handler): it is not told any more.
TEST(Dataset, AControlDestroyedWhileControlsAreToldIsNotToldAnyMore) {
    List list({row(1, "a")});
    DataSource source("dsquadro", &list.table);
    // Destroys its sibling while the controls are being told of the open, so the dataset's loop
    // must not reach the freed link.
    struct ClosingLink : RecordingLink {
        std::unique_ptr<RecordingLink> other;
        void activeChanged() override {
            RecordingLink::activeChanged();
            // active() is true only for the open, so the sibling is released once.
            if (active()) other.reset();
        }
    };
    ClosingLink closing;
    closing.other = std::make_unique<RecordingLink>();
    RecordingLink witness;
    closing.setDataSource(&source);
    closing.other->setDataSource(&source);
    witness.setDataSource(&source);
    // The witness must hear the open exactly once, whatever the attach produced.
    witness.events.clear();

    list.table.open();
    EXPECT_EQ(closing.other, nullptr);
    EXPECT_EQ(witness.events, std::vector<std::string>{"open"});
    // The destroyed link is gone from the source's list and the two remaining links keep their
    // order.
    EXPECT_EQ(source.links(), (std::vector<DataLink*>{&closing, &witness}));
}

TEST(Dataset, EditingPostsThroughTheStore) {
    List list({row(1, "a"), row(2, "b")});
    list.table.open();
    list.table.next();
    list.table.edit();
    EXPECT_EQ(list.table.state(), DatasetState::Edit);
    list.code.setText("-77");
    EXPECT_EQ(list.code.text(), "-77") << "the edit buffer is what the field reads";
    // Only the post writes to the store, so the stored row still holds 2 while the edit buffer
    // holds -77.
    EXPECT_EQ(list.table.stored()[1].values[0].integer, 2) << "nothing is written before the post";
    list.table.next();  // a move posts a changed row
    EXPECT_EQ(list.table.state(), DatasetState::Browse);
    EXPECT_EQ(list.table.stored()[1].values[0].integer, -77);

    // An unchanged edit is cancelled by a move, not posted.
    list.table.first();
    // Nothing is set between edit and next, so the move cancels instead of posting.
    list.table.edit();
    list.table.next();
    EXPECT_EQ(list.table.state(), DatasetState::Browse);

    // An invalid integer is refused; the row stays in edit.
    list.table.first();
    list.table.edit();
    // Trailing letters, a doubled sign, a sign alone, a value too large for the field and a
    // leading blank are each refused, quoted as given.
    for (const char* bad : {"12a", "--1", "+", "99999999999", " 1"}) {
        try {
            list.code.setText(bad);
            ADD_FAILURE() << bad;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), std::string("'") + bad +
                                       "' is not a valid integer value for field 'MEM_CODIGO'");
        }
    }
    EXPECT_EQ(list.table.state(), DatasetState::Edit);
    // A leading plus is accepted and dropped from the text.
    list.code.setText("+5");
    EXPECT_EQ(list.code.text(), "5");
    list.code.setText("");
    EXPECT_TRUE(list.code.isNull()) << "an empty text stores no value";
    // Cancel drops the whole edit buffer, including the null set just before.
    list.table.cancel();
    EXPECT_EQ(list.code.text(), "1");
}

TEST(Dataset, InsertOnEmptyAndDelete) {
    List list({});
    list.table.open();
    // edit on an empty table goes to Insert state instead of Edit.
    list.table.edit();  // an empty table inserts instead
    EXPECT_EQ(list.table.state(), DatasetState::Insert);
    list.code.setText("4");
    list.table.post();
    ASSERT_EQ(list.table.stored().size(), 1u);
    EXPECT_EQ(list.table.stored()[0].values[0].integer, 4);

    List three({row(1, "a"), row(2, "b"), row(3, "c")});
    three.table.open();
    three.table.next();
    // Removes the row with code 2.
    three.table.remove();
    EXPECT_EQ(three.code.text(), "3") << "the next row takes the deleted row's place";
    // Removing the last row makes the new last row, code 1, current.
    three.table.remove();
    EXPECT_EQ(three.code.text(), "1") << "past the end the new last row is current";
    ASSERT_EQ(three.table.stored().size(), 1u);
    // Removing the only row leaves the table empty and the field reading as empty text.
    three.table.remove();
    EXPECT_TRUE(three.table.isEmpty());
    EXPECT_EQ(three.code.text(), "");
}

TEST(Dataset, ReadOnlyDatasetRefusesEdits) {
    List query({row(1, "a")}, /*modifiable=*/false);
    query.table.open();
    try {
        query.table.edit();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "tbl_quadro: Cannot modify a read-only dataset");
    }
    DataSource source("ds", &query.table);
    RecordingLink link;
    link.setDataSource(&source);
    // The link's edit returns false instead of throwing for a read-only dataset.
    EXPECT_FALSE(link.edit()) << "a control does not start an edit it cannot make";
}
