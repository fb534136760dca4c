#include "box_presenter.hpp"

#include <QMessageBox>

namespace app {
namespace {

void runCriticalBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Failure texts come from outside (server messages, file names): they
    // are shown as written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void MessageBoxPresenter::showError(const QString& caption, const QString& text) {
    runCriticalBox(caption, text);
}

void MessageBoxPresenter::showStartupError(const QString& caption, const QString& text) {
    runCriticalBox(caption, text);
}

}  // namespace app
