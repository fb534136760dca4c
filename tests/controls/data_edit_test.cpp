// The data edit: what it shows as its dataset opens, moves and closes (at
// once, hidden or not), its alignment, when it lets typing through, how
// typed text goes into the field.

#include "controls/beep.hpp"
#include "controls/data_edit.hpp"
#include "controls/fonts.hpp"
#include "db/data_source.hpp"
#include "db/errors.hpp"
#include "support/failure_recorder.hpp"
#include "support/memory_dataset.hpp"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using controls::DataEdit;
using db::Column;
using db::ColumnKind;
using db::DatasetState;
using db::Record;
using painel_test::column;
using painel_test::MemoryDataset;

namespace {

// Builds one row in the column order of List's table, code then name. A missing code becomes a
// default db::Value, which the edits show as blank, e.g. row(std::nullopt, "") in the null-value
// test.
Record row(std::optional<int> code, std::string name) {
    Record r;
    r.values = {code ? MemoryDataset::integer(*code) : db::Value{},
                MemoryDataset::string(std::move(name))};
    return r;
}

// A list table in memory behind a data source, as a form would bind it.
struct List {
    // Declared first because members are built in declaration order and the initializers of code,
    // name and source all use the table.
    MemoryDataset table;
    // Refers to a field the table owns, so it stays valid only as long as this List does.
    db::IntegerField& code;
    db::StringField& name;
    db::DataSource source;
    // With modifiable false the dataset is read-only, which the read-only test expects to make the
    // bound edits read-only too. The rows may be empty, for a list with no rows.
    explicit List(std::vector<Record> rows, bool modifiable = true)
        : table("tbl_quadro",
                {column("MEM_CODIGO", ColumnKind::Integer),
                 column("MEM_NOME", ColumnKind::String, 90)},
                std::move(rows), modifiable),
          code(table.addIntegerField("MEM_CODIGO")),
          name(table.addStringField("MEM_NOME", 90)),
          source("dsquadro", &table) {}
};

// The codes 3, 7 and 9 and these names are what the tests expect to see after open, next and last.
std::vector<Record> threeRows() { return {row(3, "Arroz"), row(7, "Feijão"), row(9, "Açúcar")}; }

// A shown, active window holding two bound edits and a plain edit to move
// the focus to. Failures reported at a handler's boundary are kept.
struct DataEditForm : ::testing::Test {
    QWidget window;
    // The window is the parent, so the edits go when the window does.
    DataEdit* codeEdit = new DataEdit(&window);
    DataEdit* nameEdit = new DataEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    painel_test::FailureRecorder failures;
    int beeps = 0;
    // Holds what setBeepHandler returned when the counting handler went in. The destructor hands
    // it back, so the counting ends with this fixture.
    std::function<void()> previousBeep;

    DataEditForm() {
        window.resize(400, 120);
        codeEdit->setGeometry(10, 10, 121, 21);
        nameEdit->setGeometry(10, 40, 300, 21);
        other->setGeometry(10, 70, 121, 21);
        // Only the code edit gets this font. The height test's 21 pixels (text height 13 plus 8)
        // rest on it.
        codeEdit->setFont(controls::windowsFont("MS Sans Serif", 11));
        codeEdit->setDataField("MEM_CODIGO");
        // Lowercase against the field MEM_NOME. The name edit still shows the names, so the field
        // is found whatever its case.
        nameEdit->setDataField("mem_nome");
        previousBeep = controls::setBeepHandler([this] { ++beeps; });
    }
    ~DataEditForm() override { controls::setBeepHandler(previousBeep); }

    void bind(List& list) {
        codeEdit->setDataSource(&list.source);
        nameEdit->setDataSource(&list.source);
    }
    // Binding before opening means the edits see the open itself and show the first row at once.
    void bindAndOpen(List& list) {
        bind(list);
        list.table.open();
    }
    // The focus is set only once the window is active. processEvents delivers the focus events
    // before hasFocus is checked.
    void showAndFocus(QWidget* target) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        target->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(target->hasFocus());
    }
};

// The form bound to the three rows, open on the first.
struct DataEditOnThreeRows : DataEditForm {
    List list{threeRows()};
    DataEditOnThreeRows() { bindAndOpen(list); }

    // Types text over the whole code, as a person with the focus there does.
    void typeOverCode(const char* text) {
        showAndFocus(codeEdit);
        codeEdit->selectAll();
        QTest::keyClicks(codeEdit, text);
    }
};

}  // namespace

TEST_F(DataEditForm, ShowsTheCurrentRowBeforeEachOperationReturns) {
    List list(threeRows());
    bind(list);
    EXPECT_EQ(codeEdit->text(), "");  // bound to a closed dataset
    nameEdit->hide();                 // hidden edits follow the same way

    struct Step {
        const char* what;
        std::function<void()> op;
        const char* code;
        const char* name;
    };
    const Step steps[] = {
        {"open", [&] { list.table.open(); }, "3", "Arroz"},
        {"next", [&] { list.table.next(); }, "7", "Feijão"},
        {"last", [&] { list.table.last(); }, "9", "Açúcar"},
        {"next at the end", [&] { list.table.next(); }, "9", "Açúcar"},
        {"first", [&] { list.table.first(); }, "3", "Arroz"},
        {"moveTo", [&] { list.table.moveTo(1); }, "7", "Feijão"},
        {"close", [&] { list.table.close(); }, "", ""},
    };
    // Each check follows its operation with no event processing in between. The edits, the hidden
    // one included, must therefore be updated by the operation itself.
    for (const auto& step : steps) {
        step.op();
        EXPECT_EQ(codeEdit->text(), step.code) << step.what;
        EXPECT_EQ(nameEdit->text(), QString::fromUtf8(step.name)) << step.what;
    }
}

TEST_F(DataEditForm, EmptyDatasetAndNullValuesShowNothing) {
    List empty({});
    bindAndOpen(empty);
    EXPECT_EQ(codeEdit->text(), "");
    EXPECT_EQ(nameEdit->text(), "");

    // Binding the second list moves both edits off the empty one. Its only row has a null code.
    List nulls({row(std::nullopt, "")});
    bindAndOpen(nulls);
    EXPECT_EQ(codeEdit->text(), "");
}

TEST_F(DataEditForm, RebindingAndUnbindingShowTheNewSource) {
    List a(threeRows());
    List b({row(42, "Outro")});
    a.table.open();
    b.table.open();
    bind(a);
    EXPECT_EQ(codeEdit->text(), "3");
    // b is already open, so the edits switch to its current row at once.
    bind(b);
    EXPECT_EQ(codeEdit->text(), "42");
    codeEdit->setDataSource(nullptr);
    EXPECT_EQ(codeEdit->text(), "");
}

TEST_F(DataEditOnThreeRows, NumbersAreRightAlignedOnlyWithoutTheFocus) {
    EXPECT_TRUE(codeEdit->alignment() & Qt::AlignRight);
    EXPECT_TRUE(nameEdit->alignment() & Qt::AlignLeft);
    showAndFocus(codeEdit);
    EXPECT_TRUE(codeEdit->alignment() & Qt::AlignLeft);
    // Tab moves the focus on to another widget, and the number goes back to the right.
    QTest::keyClick(codeEdit, Qt::Key_Tab);
    EXPECT_FALSE(codeEdit->hasFocus());
    EXPECT_TRUE(codeEdit->alignment() & Qt::AlignRight);
}

TEST_F(DataEditForm, ALongTextShowsFromItsStart) {
    List list({row(1, std::string(80, 'W') + "END")});
    bindAndOpen(list);
    // The name edit is 300 pixels wide and the text is 83 characters long. A caret left at the end
    // would scroll the start out of view.
    EXPECT_EQ(nameEdit->cursorPosition(), 0);
}

TEST_F(DataEditForm, ReadOnlyDatasetTakesFocusAndCaretButNoChange) {
    List list(threeRows(), /*modifiable=*/false);
    bindAndOpen(list);
    EXPECT_TRUE(nameEdit->isReadOnly());
    EXPECT_FALSE(nameEdit->canModify());

    window.show();
    // Counts pixels darker than lightness 80 inside a 2-pixel margin, which keeps the frame out of
    // the count.
    auto darkPixels = [&] {
        // An empty edit: anything dark is the caret.
        QImage image = codeEdit->grab().toImage();
        int dark = 0;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (image.pixelColor(x, y).lightness() < 80) ++dark;
        return dark;
    };
    // The code edit moves to an empty read-only list, so no text is drawn. The unfocused count
    // must then be 0 and the focused count more than 0.
    List empty({}, false);
    codeEdit->setDataSource(&empty.source);
    empty.table.open();
    const int unfocused = darkPixels();
    showAndFocus(codeEdit);
    EXPECT_EQ(unfocused, 0);
    EXPECT_GT(darkPixels(), 0) << "the caret of a focused read-only edit";

    showAndFocus(nameEdit);
    // A letter, Backspace, Delete and then Ctrl+X must all leave the text, the dataset state, the
    // beep count and the failures as they were.
    for (auto key : {Qt::Key_X, Qt::Key_Backspace, Qt::Key_Delete}) QTest::keyClick(nameEdit, key);
    QTest::keyClick(nameEdit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(nameEdit->text(), "Arroz");
    EXPECT_EQ(list.table.state(), DatasetState::Browse);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(failures.messages().empty());
}

TEST_F(DataEditOnThreeRows, IntegerFieldTakesDigitsAndSignsAndBeepsAtAnythingElse) {
    showAndFocus(codeEdit);
    // Moves the caret to the end without selecting, so accepted keys append to "3".
    codeEdit->end(false);

    // The letter, the dot and the space are each refused with one beep: three beeps, and the text
    // is still "3".
    QTest::keyClicks(codeEdit, "a. ");
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(codeEdit->text(), "3");
    EXPECT_EQ(list.table.state(), DatasetState::Browse) << "a refused key starts no edit";

    QTest::keyClicks(codeEdit, "1");
    EXPECT_EQ(list.table.state(), DatasetState::Edit) << "the first accepted key starts it";
    // The x is the fourth beep. Minus and plus are let through at any place, so "31-+2" need not
    // be a valid integer while it is typed.
    QTest::keyClicks(codeEdit, "-+x2");
    EXPECT_EQ(beeps, 4);
    EXPECT_EQ(codeEdit->text(), "31-+2");
    EXPECT_TRUE(codeEdit->modifiedByUser());
}

TEST_F(DataEditOnThreeRows, StringFieldTakesAnyCharacter) {
    showAndFocus(nameEdit);
    nameEdit->end(false);
    QTest::keyClicks(nameEdit, "x.1");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(nameEdit->text(), "Arrozx.1");
}

TEST_F(DataEditForm, EveryChangingKeyStartsTheEdit) {
    struct Case {
        const char* what;
        std::function<void(QLineEdit&)> place;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    const Case cases[] = {
        {"Backspace", [](QLineEdit& e) { e.end(false); }, Qt::Key_Backspace, Qt::NoModifier, "1"},
        {"Delete", [](QLineEdit& e) { e.home(false); }, Qt::Key_Delete, Qt::NoModifier, "2"},
        {"cut", [](QLineEdit& e) { e.setSelection(0, 1); }, Qt::Key_X, Qt::ControlModifier, "2"},
        {"paste", [](QLineEdit& e) { e.end(false); }, Qt::Key_V, Qt::ControlModifier, "1255"},
    };
    // Each case uses a fresh single row with code 12 and "55" on the clipboard. Backspace at the
    // end leaves "1", Delete at the start leaves "2", cutting the first character leaves "2", and
    // pasting at the end gives "1255".
    for (const auto& c : cases) {
        List list({row(12, "x")});
        bindAndOpen(list);
        showAndFocus(codeEdit);
        QApplication::clipboard()->setText("55");
        c.place(*codeEdit);
        QTest::keyClick(codeEdit, c.key, c.modifiers);
        EXPECT_EQ(list.table.state(), DatasetState::Edit) << c.what;
        EXPECT_EQ(codeEdit->text(), c.expected) << c.what;
        // Cancel ends the editing, and the edit must show the stored 12 again.
        list.table.cancel();
        EXPECT_EQ(codeEdit->text(), "12") << c.what << ": cancel shows the field again";
    }
}

TEST_F(DataEditOnThreeRows, EscapePutsTheFieldBackAndSelectsItAll) {
    showAndFocus(codeEdit);
    codeEdit->end(false);
    QTest::keyClicks(codeEdit, "45");
    ASSERT_EQ(codeEdit->text(), "345");
    // Escape puts back the field's text and selects it, but it does not cancel the dataset's edit.
    QTest::keyClick(codeEdit, Qt::Key_Escape);
    EXPECT_EQ(codeEdit->text(), "3");
    EXPECT_EQ(codeEdit->selectedText(), "3");
    EXPECT_EQ(list.table.state(), DatasetState::Edit) << "the row stays in editing";
    list.table.next();  // nothing changed: cancelled, no post
    EXPECT_EQ(list.table.stored().at(0).values.at(0).integer, 3);
}

TEST_F(DataEditOnThreeRows, TheTypedTextIsPostedWhenTheListMoves) {
    // The text is typed over the whole code, then next posts it. Row 0 keeps 44, the edit shows
    // row 1's 7, and the user-modified flag is cleared.
    typeOverCode("44");
    list.table.next();
    EXPECT_EQ(list.table.stored().at(0).values.at(0).integer, 44);
    EXPECT_EQ(codeEdit->text(), "7");
    EXPECT_FALSE(codeEdit->modifiedByUser());
}

TEST_F(DataEditOnThreeRows, ARefusedTextStopsThePostAndStaysSelected) {
    // A lone minus passes the key check but is no integer. Posting on next throws, and the list
    // stays on row 0 with the text kept and selected.
    typeOverCode("-");
    EXPECT_THROW(list.table.next(), db::EDatabaseError);
    EXPECT_EQ(list.table.currentIndex(), 0);
    EXPECT_EQ(codeEdit->text(), "-");
    EXPECT_EQ(codeEdit->selectedText(), "-");
    EXPECT_TRUE(codeEdit->hasFocus());
}

TEST_F(DataEditOnThreeRows, LeavingTheEditWritesTheField) {
    // Leaving the edit writes "+8" into the field, which reads back as "8". The edit then shows
    // the field's text, and the row stays in editing with nothing posted.
    typeOverCode("+8");
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(list.code.text(), "8") << "in the row being edited";
    EXPECT_EQ(codeEdit->text(), "8");
    EXPECT_EQ(list.table.state(), DatasetState::Edit);
    EXPECT_TRUE(failures.messages().empty());
}

TEST_F(DataEditOnThreeRows, LeavingWithARefusedTextReportsAndKeepsTheFocus) {
    // The failure reaches the report as one message naming the text and the field. The focus comes
    // back with the whole text selected, and the field keeps 3.
    typeOverCode("1-2");
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(failures.messages().size(), 1u);
    EXPECT_EQ(failures.messages()[0], "'1-2' is not a valid integer value for field 'MEM_CODIGO'");
    EXPECT_TRUE(codeEdit->hasFocus());
    EXPECT_EQ(codeEdit->selectedText(), "1-2");
    EXPECT_EQ(list.code.text(), "3");
}

TEST_F(DataEditForm, BorderedHeightFollowsTheFontBorderlessKeepsItsOwn) {
    EXPECT_EQ(codeEdit->height(), 21) << "text height 13 plus 8";
    // While a border is shown, a taller geometry is brought back to the font's height of 21.
    codeEdit->setGeometry(10, 10, 121, 40);
    EXPECT_EQ(codeEdit->height(), 21);

    // Without a border the edit keeps the 41 it is given, even with a 32-point font. It draws no
    // frame and has a white base.
    nameEdit->setBorderless(true);
    nameEdit->setFont(controls::windowsFont("Comic Sans MS", 32, true));
    nameEdit->setGeometry(10, 40, 190, 41);
    EXPECT_EQ(nameEdit->height(), 41);
    EXPECT_FALSE(nameEdit->hasFrame());
    EXPECT_EQ(nameEdit->palette().color(QPalette::Base), QColor(Qt::white));
}
