/*
 * Binds a line edit to one dataset field through a data link. The link's callbacks reload the text
 * on activation and record changes, refresh the read-only state when editing changes, and write
 * the text back when the dataset asks for its data. Every path that would change the text (typed
 * keys, input-method commits, middle-click paste, the context menu) first calls startEdit, so the
 * row is in editing before the toolkit changes anything. modified_ marks user edits so only they
 * are written back. focused_ keeps numeric fields left-aligned while the edit holds the focus.
 */
#include "controls/data_edit.hpp"

#include "base/failure_report.hpp"
#include "base/text.hpp"
#include "controls/beep.hpp"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace controls {
namespace {

// Requires non-empty text with no character below 0x20 and no DEL. Keys such as Tab or Return,
// whose text is a control character, therefore do not count as typing.
bool printable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
}

// Keys that change the text of a line edit other than by typing a character.
bool changesText(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
    for (auto key : {QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
                     QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
                     QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine})
        if (event->matches(key)) return true;
    return false;
}

}  // namespace

void DataEdit::FieldLink::activeChanged() {
    edit_.updateReadOnly();
    edit_.updateAlignment();
    edit_.loadFromField();
}

void DataEdit::FieldLink::recordChanged(const db::Field* field) {
    // A null field means the whole record changed; otherwise only a change to this edit's own
    // field reloads it.
    if (!field || field == edit_.field()) edit_.loadFromField();
}

void DataEdit::FieldLink::editingChanged() { edit_.updateReadOnly(); }

void DataEdit::FieldLink::updateData() { edit_.writeToField(); }

DataEdit::DataEdit(QWidget* parent) : Edit(parent) {
    setAcceptDrops(false);
    // textEdited fires only on user changes, not on setText, so loading a value never marks the
    // edit modified.
    connect(this, &QLineEdit::textEdited, this, [this] { modified_ = true; });
    updateReadOnly();
    updateAlignment();
}

DataEdit::~DataEdit() = default;

void DataEdit::setDataSource(db::DataSource* source) { link_.setDataSource(source); }

void DataEdit::setDataField(std::string fieldName) {
    dataField_ = std::move(fieldName);
    link_.activeChanged();
}

db::Field* DataEdit::field() const {
    db::Dataset* dataset = link_.dataset();
    return dataset ? dataset->findField(dataField_) : nullptr;
}

bool DataEdit::canModify() const {
    db::Field* f = field();
    return f && f->dataset().active() && f->dataset().canModify();
}

void DataEdit::loadFromField() {
    QString shown;
    if (db::Field* f = field()) shown = base::displayText(f->text());
    modified_ = false;
    // Unchanged text is left alone so the cursor and selection stay put; modified_ is cleared
    // either way.
    if (shown == text()) return;
    setText(shown);
    // A text wider than the edit shows from its start, as a fresh text does.
    setCursorPosition(0);
}

void DataEdit::writeToField() {
    if (!modified_) return;
    db::Field* f = field();
    if (!f) return;
    try {
        // Typed text is stored as UTF-8, which displayText reads back as typed.
        f->setText(text().toStdString());
    } catch (...) {
        selectAll();
        throw;
    }
    modified_ = false;
}

bool DataEdit::startEdit() { return canModify() && link_.edit(); }

bool DataEdit::acceptsCharacter(QChar c) const {
    db::Field* f = field();
    // Numeric fields take only digits and signs. Pasted or typed "1a" is refused as a whole
    // because 'a' fails.
    if (!f || !f->numeric()) return true;
    return c.isDigit() || c == u'+' || c == u'-';
}

void DataEdit::updateAlignment() {
    db::Field* f = field();
    const bool right = f && f->numeric() && !focused_;
    // Right alignment applies only while unfocused, so a number is edited from the left. The
    // vertical part of the current alignment is kept.
    setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | (alignment() & Qt::AlignVertical_Mask));
}

void DataEdit::updateReadOnly() { setReadOnly(!canModify()); }

void DataEdit::keyPressEvent(QKeyEvent* event) {
    base::guarded([&] {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // The row stays in editing; only the user's text is dropped.
            loadFromField();
            selectAll();
            event->accept();
            return;
        }
        // Keys with Ctrl or Meta count as shortcuts, not typing, even when their text is
        // printable.
        const bool typed = printable(event->text()) &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (typed) {
            const QString text = event->text();
            if (!std::all_of(text.begin(), text.end(),
                             [this](QChar c) { return acceptsCharacter(c); })) {
                beep();
                event->accept();
                return;
            }
        }
        // Cursor movement is neither typed nor text-changing, so it always passes. A change that
        // cannot start editing is swallowed, so a closed or read-only dataset never shows text
        // that would not reach the field.
        if ((typed || changesText(event)) && !startEdit()) {
            event->accept();
            return;
        }
        Edit::keyPressEvent(event);
    });
}

void DataEdit::inputMethodEvent(QInputMethodEvent* event) {
    base::guarded([&] {
        const QString commit = event->commitString();
        if (!commit.isEmpty()) {
            if (!std::all_of(commit.begin(), commit.end(),
                             [this](QChar c) { return acceptsCharacter(c); })) {
                beep();
                event->accept();
                return;
            }
            // Only a commit changes the text; preedit composition passes through without starting
            // an edit.
            if (!startEdit()) {
                event->accept();
                return;
            }
        }
        Edit::inputMethodEvent(event);
    });
}

void DataEdit::mouseReleaseEvent(QMouseEvent* event) {
    base::guarded([&] {
        // A middle click pastes the X selection.
        if (event->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection() && !startEdit()) {
            // A refused edit swallows the release so the toolkit does not paste into a row that is
            // not in editing.
            event->accept();
            return;
        }
        Edit::mouseReleaseEvent(event);
    });
}

void DataEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The toolkit's own menu calls the changing operations directly, past
    // the point where the row is put into editing; this one goes through it.
    QMenu menu(this);
    const bool writable = !isReadOnly();
    const bool selected = hasSelectedText();
    auto add = [&](const QString& caption, bool enabled, bool changes, std::function<void()> op) {
        QAction* action = menu.addAction(caption);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, changes, op] {
            base::guarded([&] {
                // Changing actions put the row into editing first and do nothing if that is
                // refused; Copy and Select All skip the check.
                if (changes && !startEdit()) return;
                op();
            });
        });
    };
    // Paste is enabled only when the clipboard holds text at the moment the menu opens.
    const bool clipboardText = !QGuiApplication::clipboard()->text().isEmpty();
    add(tr("&Undo"), writable && isUndoAvailable(), true, [this] { undo(); });
    menu.addSeparator();
    add(tr("Cu&t"), writable && selected, true, [this] { cut(); });
    add(tr("&Copy"), selected, false, [this] { copy(); });
    add(tr("&Paste"), writable && clipboardText, true, [this] { paste(); });
    add(tr("&Delete"), writable && selected, true, [this] { del(); });
    menu.addSeparator();
    add(tr("Select &All"), !text().isEmpty(), false, [this] { selectAll(); });
    menu.exec(event->globalPos());
    event->accept();
}

void DataEdit::focusInEvent(QFocusEvent* event) {
    Edit::focusInEvent(event);
    focused_ = true;
    updateAlignment();
}

void DataEdit::focusOutEvent(QFocusEvent* event) {
    Edit::focusOutEvent(event);
    // Leaving for another window or a menu is no leaving of the edit: the
    // text stays where it is until the focus moves on inside the window.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // A rejected write takes the focus back and leaves the text selected. The failure is reported
    // here because focus events are a dispatch boundary. focused_ stays set, so the alignment
    // stays left.
    try {
        writeToField();
    } catch (...) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
        base::reportFailure(std::current_exception());
        return;
    }
    focused_ = false;
    updateAlignment();
}

void DataEdit::paintEvent(QPaintEvent* event) {
    Edit::paintEvent(event);
    // The toolkit hides the caret of a read-only edit; this one still shows
    // where the focus is.
    if (!isReadOnly() || !hasFocus()) return;
    QPainter painter(this);
    // The caret is drawn as a one-pixel line in the text colour at the centre of the cursor
    // rectangle.
    const QRect caret = cursorRect();
    painter.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()),
                     palette().color(QPalette::Text));
}

}  // namespace controls
