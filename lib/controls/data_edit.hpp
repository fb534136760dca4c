#pragma once
// A single-line edit bound to one field of a data source. It shows the
// field's text in the dataset's current row and follows every open, close,
// move and value change before the dataset's operation returns, hidden or
// not. Typing is let through only when the dataset can be modified; the
// first change puts the row into editing, and the text goes into the field
// when the row is posted or the focus moves on. Its border, height and
// borderless form are the plain edit's.

#include "controls/edit.hpp"
#include "db/data_source.hpp"

#include <string>

namespace controls {

class DataEdit : public Edit {
    Q_OBJECT

public:
    explicit DataEdit(QWidget* parent = nullptr);
    ~DataEdit() override;

    db::DataSource* dataSource() const noexcept { return link_.dataSource(); }
    void setDataSource(db::DataSource* source);
    const std::string& dataField() const noexcept { return dataField_; }
    void setDataField(std::string fieldName);
    // The bound field while its dataset has it; nullptr otherwise.
    db::Field* field() const;

    // True while the bound dataset is open and accepts changes.
    bool canModify() const;
    // True once the user changed the text and it has not gone into the field.
    bool modifiedByUser() const noexcept { return modified_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class FieldLink final : public db::DataLink {
    public:
        explicit FieldLink(DataEdit& edit) : edit_(edit) {}
        void activeChanged() override;
        void recordChanged(const db::Field* field) override;
        void editingChanged() override;
        void updateData() override;

    private:
        DataEdit& edit_;
    };

    // Shows the field's current text; nothing of the user's stays.
    void loadFromField();
    // Writes the user's text into the field; on failure keeps the focus
    // with the whole text selected and rethrows.
    void writeToField();
    // Puts the row into editing before a change; false if it cannot be.
    bool startEdit();
    bool acceptsCharacter(QChar c) const;
    void updateAlignment();
    void updateReadOnly();

    FieldLink link_{*this};
    std::string dataField_;
    bool modified_ = false;
    // Has the focus as far as the window is concerned: stays set while
    // another window is active.
    bool focused_ = false;
};

}  // namespace controls
