// What makes the panel move: the activation step that records the last
// codes, the promotion tick, the list tick with its refresh, their common
// tail, and the photo load the navigator's click triggers.

#include "panel/U_Painel.hpp"
#include "panel/live_ticket.hpp"

#include "base/service_notify.hpp"
#include "base/text.hpp"
#include "data/UDM_dados.hpp"

#include <QFile>

namespace {

// Codes are compared as the texts the controls show.
bool sameCode(const db::Field& field, const QString& recorded) {
    return base::displayText(field.text()) == recorded;
}

// Closing the connection ends the transaction, the only way data committed
// by other programs since becomes visible; everything is then reopened in
// the order the module loads it.
void refresh(TDM_dados& dm) {
    dm.dm_dadosPainel->setConnected(false);
    dm.dm_dadosPainel->setConnected(true);
    dm.Transacao->setActive(true);
    dm.tbl_produto->setActive(true);
    dm.tblConfSist->setActive(true);
    dm.tbl_quadro->setActive(true);
    dm.sql_promocao->setActive(false);
    dm.sql_promocao->setActive(true);
    dm.tbl_quadro->first();
}

// Both ticks end alike: the navigator's press loads the promotion's photo,
// then the ticket number is copied; a photo that fails to load ends the
// tick before the number.
void commonTail(TfrmPainel& form, TDM_dados& dm) {
    form.DBNavigator1->pressNext();
    panel::showSnapshotTicket(form, base::displayText(dm.tblConfSistCOD_SENHA->text()));
}

}  // namespace

void TfrmPainel::FormActivate() {
    if (!DM_dados) return;
    DM_dados->sql_promocao->last();
    Edit1->setText(DBEdit5->text());
    DM_dados->tbl_quadro->last();
    Edit2->setText(DBEdit7->text());
}

void TfrmPainel::Timer1Timer() {
    base::serviceHeartbeat();
    if (!DM_dados) return;
    TDM_dados& dm = *DM_dados;
    dm.sql_promocao->next();
    if (sameCode(*dm.sql_promocaoMEM_CODIGO, Edit1->text())) dm.sql_promocao->first();
    commonTail(*this, dm);
}

void TfrmPainel::Timer3Timer() {
    if (!DM_dados) return;
    TDM_dados& dm = *DM_dados;
    // A refresh that failed half-way (the server restarting, the network
    // dropping) leaves the list closed; trying the whole refresh again on
    // each tick is what brings an unattended panel back by itself.
    if (!dm.tbl_quadro->active()) {
        refresh(dm);
        commonTail(*this, dm);
        return;
    }
    dm.tbl_quadro->next();
    // The wrap is normally the recorded last code coming round. If that row
    // has gone (deleted, or its code changed), the list would stop at its
    // end for good and no new ticket would ever show; standing at the end
    // wraps as well.
    if (sameCode(*dm.tbl_quadroMEM_CODIGO, Edit2->text()) || dm.tbl_quadro->eof()) refresh(dm);
    commonTail(*this, dm);
}

void TfrmPainel::DBNavigator1Click(controls::NavigateButton) {
    QRImage1->loadPhoto(QFile::encodeName(DBEdit4->text()).toStdString());
}
