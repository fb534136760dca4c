#include "app/box_presenter.hpp"

#include <QMessageBox>

#include <utility>

namespace app {
namespace {

constexpr BoxId startupReportId = 0;

std::unique_ptr<QMessageBox> criticalBox(const QString& caption, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Failure texts come from outside (server messages, file names): they
    // are shown as written, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

}  // namespace

MessageBoxPresenter::MessageBoxPresenter() = default;
MessageBoxPresenter::~MessageBoxPresenter() = default;

BoxId MessageBoxPresenter::showError(const QString& caption, const QString& text) {
    const BoxId id = ++lastId_;
    QMessageBox& box = *boxes_.emplace(id, criticalBox(caption, text)).first->second;
    // exec() in the wait shows it as a modal box; it is up from here on.
    box.setAttribute(Qt::WA_ShowModal, true);
    box.show();
    return id;
}

void MessageBoxPresenter::waitUntilClosed(BoxId id) {
    const auto found = boxes_.find(id);
    if (found == boxes_.end()) return;
    // Nested boxes end in any order: the entry is looked up again, never
    // held across the loop.
    if (found->second->isVisible()) found->second->exec();
    boxes_.erase(id);
}

void MessageBoxPresenter::dismissError(BoxId id) {
    if (id == startupReportId) return;
    if (const auto found = boxes_.find(id); found != boxes_.end())
        found->second->done(QMessageBox::Ok);
}

void MessageBoxPresenter::showStartupError(const QString& caption, const QString& text) {
    QMessageBox& box =
        *boxes_.insert_or_assign(startupReportId, criticalBox(caption, text)).first->second;
    box.exec();
    boxes_.erase(startupReportId);
}

void MessageBoxPresenter::closeAll() {
    for (const auto& [id, box] : boxes_) box->done(QMessageBox::Ok);
}

}  // namespace app
