// What makes the panel move: the activation step that records the last
// codes, the promotion's step, the list's step with its refresh, their
// common end, and the photo load the navigator's click triggers.

#include "panel/panel_form.hpp"

#include "base/service_notify.hpp"
#include "base/text.hpp"
#include "data/data_module.hpp"
#include "data/panel_columns.hpp"

#include <QFile>

namespace panel {
namespace {

// Codes are compared as the texts the controls show.
bool sameCode(const db::Field& field, const QString& recorded) {
    return base::displayText(field.text()) == recorded;
}

}  // namespace

void PanelForm::recordLastCodes() {
    if (!module_) return;
    // The codes are read off the bound edits, which follow each move.
    module_->promotionQuery().last();
    lastPromotionCode_ = promotionCodeEdit_->text();
    module_->listTable().last();
    lastListCodeEdit_->setText(listCodeEdit_->text());
}

void PanelForm::stepPromotion() {
    base::serviceHeartbeat();
    if (!module_) return;
    db::Query& promotion = module_->promotionQuery();
    try {
        promotion.next();
    } catch (...) {
        // As the list does: round the rows it has while the server is away.
        if (module_->connection().lostBy(std::current_exception())) promotion.first();
        throw;
    }
    if (sameCode(module_->promotionCodeField(), lastPromotionCode_)) promotion.first();
    finishTick();
}

void PanelForm::stepList() {
    if (!module_) return;
    db::Table& list = module_->listTable();
    // A refresh that failed half-way (the server restarting, the network
    // dropping) leaves the list closed; trying the whole refresh again on
    // each tick is what brings an unattended panel back by itself.
    if (!list.active()) {
        refreshData();
        finishTick();
        return;
    }
    try {
        list.next();
    } catch (...) {
        // The rows not fetched yet cannot come over a connection that is
        // gone: the list wraps early, to the refresh that reconnects, or
        // that fails at once while the server is out of reach.
        if (!module_->connection().lostBy(std::current_exception())) throw;
        refreshData();
        finishTick();
        return;
    }
    // The wrap is normally the recorded last code coming round. If that row
    // has gone (deleted, or its code changed), the list would stop at its
    // end for good and no new ticket would ever show; standing at the end
    // wraps as well.
    if (sameCode(module_->listCodeField(), lastListCodeEdit_->text()) || list.eof()) refreshData();
    finishTick();
    // The rows shown came from memory; whether the server is still there
    // is the module's watch's to say, and a server out of reach is this
    // tick's failure (and the number's stale mark) from the moment it is
    // found, not at the next wrap.
    try {
        module_->checkServer();
    } catch (...) {
        ticketRead(TicketReading::refresh, false);
        throw;
    }
}

void PanelForm::refreshData() {
    try {
        module_->refresh();
    } catch (...) {
        ticketRead(TicketReading::refresh, false);
        // Out of reach, the server leaves the rows fetched so far in place:
        // the list goes round them again from its first, as after a
        // refresh, so the panel keeps moving while it is marked stale.
        if (module_->listTable().active()) module_->listTable().first();
        throw;
    }
    ticketRead(TicketReading::refresh, true);
}

// The navigator's press loads the promotion's photo, then the ticket number
// is copied; a photo that fails to load ends the tick before the number.
// A photo the worker is still decoding ends the tick when it is ready: the
// number (as it was at the tick) follows it, and its failure or the clean
// run is the tick's.
void PanelForm::finishTick() {
    productNavigator_->pressNext();
    const QString ticket = base::displayText(module_->ticketField().text());
    if (!photoFrame_->photoPending()) {
        showSnapshotTicket(ticket);
        preparePromotionPhoto();
        return;
    }
    photoFrame_->whenSettled([this, source = tickSource_, ticket](std::exception_ptr failure) {
        if (failure) {
            base::reportFailureOf(source, failure);
            return;
        }
        showSnapshotTicket(ticket);
        preparePromotionPhoto();
        if (source) base::reportRecovery(source);
    });
}

void PanelForm::runTick(base::FailureSource source, void (PanelForm::*step)()) {
    tickSource_ = source;
    try {
        (this->*step)();
    } catch (...) {
        tickSource_ = {};
        base::reportFailureOf(source, std::current_exception());
        return;
    }
    tickSource_ = {};
    if (!photoFrame_->photoPending()) base::reportRecovery(source);
}

void PanelForm::showSnapshotTicket(const QString& text) {
    if (ticketDisplay_)
        ticketDisplay_->snapshotTicket(text);
    else
        ticketLabel_->setCaption(text);
}

void PanelForm::loadPromotionPhoto() {
    photoFrame_->showPhoto(QFile::encodeName(photoPathEdit_->text()).toStdString());
}

// The row the next promotion tick moves to, as stepPromotion moves: the
// next one, or the first when that is the recorded last code. A row not
// fetched yet is left to the tick, which fetches it.
void PanelForm::preparePromotionPhoto() {
    if (!module_) return;
    db::Query& promotion = module_->promotionQuery();
    const db::Field* photo = promotion.findField(data::columns::kPhotoPath);
    if (!promotion.active() || !photo) return;
    int next = promotion.currentIndex() + 1;
    if (next <= 0 || next >= promotion.fetchedCount()) return;
    if (base::displayText(module_->promotionCodeField().textAt(next)) == lastPromotionCode_)
        next = 0;
    photoFrame_->preparePhoto(
        QFile::encodeName(base::displayText(photo->textAt(next))).toStdString());
}

}  // namespace panel
