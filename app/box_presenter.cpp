#include "app/box_presenter.hpp"

#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace app {
namespace {

std::vector<QPointer<QMessageBox>> openBoxes;

void runCriticalBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Failure texts come from outside (server messages, file names): they
    // are shown as written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    openBoxes.emplace_back(&box);
    box.exec();
    std::erase_if(openBoxes, [&box](const QPointer<QMessageBox>& b) { return !b || b == &box; });
}

}  // namespace

void MessageBoxPresenter::showError(const QString& caption, const QString& text) {
    runCriticalBox(caption, text);
}

void MessageBoxPresenter::showStartupError(const QString& caption, const QString& text) {
    runCriticalBox(caption, text);
}

void MessageBoxPresenter::closeAll() {
    for (const QPointer<QMessageBox>& box : openBoxes)
        if (box) box->done(QMessageBox::Ok);
}

void MessageBoxPresenter::dismissError(const QString& text) {
    for (const QPointer<QMessageBox>& box : openBoxes)
        if (box && box->text() == text) {
            box->done(QMessageBox::Ok);
            return;
        }
}

}  // namespace app
