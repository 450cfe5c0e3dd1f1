/*
 * Runs the NF-e information dialog that edits an invoice header's DANFE protocol date, time and
 * authorization number. Prepara must be called before showing: it keeps pointers to the header
 * dataset and to the caller's kept date-time text, and puts the header in edit mode if it was not.
 * showEvent fills the boxes. Confirming validates the input and writes the protocol, date-time and
 * HORA back, posting only an edit this dialog started. done drops the pointers, so the dialog
 * holds nothing between uses.
 */
#include "imports/info_nfe/info_nfe.h"

#include "entry/layout_widgets.h"
#include "imports/info_nfe/danfe_time.h"
#include "messages/catalog.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/screens/form_fields.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using nfe::data::TClientDataSet;
using nfe::data::TField;

namespace {

QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmInfoNFE"), QStringLiteral("msgPadrao"))
        .Msg(QLatin1String(key));
}

// Refuses with the catalogue's text and leaves the clerk on the box at fault.
[[noreturn]] void refuse(QWidget* box, const QString& text) {
    box->setFocus(Qt::OtherFocusReason);
    host::MensErro(text);
    throw host::EAbort(); // MensErro aborts; this keeps the compiler sure of it
}

} // namespace

TfrmInfoNFE::TfrmInfoNFE(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmInfoNFE"));
    setWindowTitle(QStringLiteral("Informações NF-e"));

    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QWidget(panCorpo);
    host::FormFields form(fields);
    depDtDanfe = new host::TDBDateEdit(fields);
    depDtDanfe->setObjectName(QStringLiteral("depDtDanfe"));
    depDtDanfe->SetDataSource(&dtsNotaFiscal);
    depDtDanfe->SetDataField(QStringLiteral("DTHRPROTOCOLNFE"));
    // The header shows the protocol's date with its weekday and time; this box holds the date.
    depDtDanfe->Link().SetReader([](const TField& field, bool) {
        return field.IsNull() ? QString()
                              : field.AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    });
    depDtDanfe->Link().SetWriter(
        [](TField& field, const QString& text) { host::DateSetText(field, text); });
    depDtDanfe->installEventFilter(this);
    depDtDanfe->setFixedWidth(depDtDanfe->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    form.add(QStringLiteral("&Data DANFE:"), depDtDanfe);
    form.nextRow();
    medHora = entry_layout::InputBox(fields, "medHora", 6);
    medHora->setInputMask(host::parseEditMask(QStringLiteral("99:99;1;_")).qtInputMask);
    medHora->installEventFilter(this);
    form.add(QStringLiteral("&Hora DANFE:"), medHora);
    form.nextRow();
    medProtAut = entry_layout::InputBox(fields, "medProtAut", 16);
    medProtAut->setMaxLength(15);
    form.add(QStringLiteral("&Protocolo de autorização:"), medProtAut);
    form.finish();
    column->addWidget(fields);
    setTabOrder(depDtDanfe, medHora);
    setTabOrder(medHora, medProtAut);
    setTabOrder(medProtAut, sbtConfirmar);
}

// startedEdit_ records whether this dialog put the header in edit, so Post on confirm and Cancel
// on cancel touch only an edit it owns.
void TfrmInfoNFE::Prepara(TClientDataSet& header, QString& keptDateTime) {
    header_ = &header;
    kept_ = &keptDateTime;
    startedEdit_ = !header.Editing();
    if (startedEdit_)
        header.Edit();
    dtsNotaFiscal.SetDataSet(&header);
}

void TfrmInfoNFE::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    if (!header_)
        return;
    medProtAut->setText(header_->FieldByName(QStringLiteral("NRPROTOCOLONFE")).AsString());
    // The time typed last for this invoice, else the protocol's time the NF-e brought.
    const QString kept = kept_->mid(11, 5);
    medHora->setText(kept.trimmed().isEmpty()
                         ? header_->FieldByName(QStringLiteral("HORA")).AsString().trimmed()
                         : kept);
    depDtDanfe->setFocus(Qt::OtherFocusReason);
}

bool TfrmInfoNFE::eventFilter(QObject* watched, QEvent* event) {
    if (watched == medHora && event->type() == QEvent::FocusOut)
        host::checkOnExit(medHora, static_cast<QFocusEvent*>(event), [this] { medHoraExit(); });
    // An empty box takes what is typed from its first place, wherever the box's own focus
    // handling left the cursor; after it has run, hence the deferral.
    if ((watched == medHora || watched == depDtDanfe) && event->type() == QEvent::FocusIn) {
        auto* box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, box, [box] {
            const QString typed = box->text();
            if (std::none_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); }))
                box->setCursorPosition(0);
        });
    }
    return host::TfrmRotiGeral::eventFilter(watched, event);
}

// Normalizes the box on leaving, so "9:5" becomes "09:05"; a blank box stays blank here and is
// refused only at confirmation.
void TfrmInfoNFE::medHoraExit() {
    const info_nfe::DanfeTime time = info_nfe::NormalizaHora(medHora->text());
    if (time.problem)
        refuse(medHora, info_nfe::DanfeTimeMessage(time));
    medHora->setText(time.text);
}

void TfrmInfoNFE::sbtConfirmarClick() {
    // The date box is committed first so that DTHRPROTOCOLNFE holds what was typed before it is
    // checked for null.
    depDtDanfe->Link().Commit();
    // Repeats the exit check, since the clerk may confirm without leaving the time box.
    medHoraExit();
    const QString protocol = medProtAut->text().trimmed();
    if (protocol.isEmpty())
        refuse(medProtAut, msg("PROT_INF"));
    TField& when = header_->FieldByName(QStringLiteral("DTHRPROTOCOLNFE"));
    if (when.IsNull())
        refuse(depDtDanfe, msg("DataHora_Inf"));
    // Normalizing again yields the padded text; any problem was already refused by medHoraExit
    // above.
    const QString time = info_nfe::NormalizaHora(medHora->text()).text;
    if (time.isEmpty())
        refuse(medHora, msg("Hora_Inf"));
    const QDate date = when.AsDateTime().date();
    *kept_ = date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + time;
    header_->FieldByName(QStringLiteral("NRPROTOCOLONFE")).SetValue(protocol);
    // The time goes with the date into the invoice, which the closing sends as posted.
    when.SetValue(QDateTime(date, QTime::fromString(time, QStringLiteral("HH:mm"))));
    header_->FieldByName(QStringLiteral("HORA")).SetValue(time);
    if (startedEdit_)
        header_->Post();
}

// Detaching the data source and clearing the pointers on every close means showEvent fills nothing
// until Prepara runs again.
void TfrmInfoNFE::done(int result) {
    dtsNotaFiscal.SetDataSet(nullptr);
    header_ = nullptr;
    kept_ = nullptr;
    host::TfrmRotiGeral::done(result);
}

// Cancels only an edit this dialog started that is still open, leaving an edit the caller began
// untouched.
void TfrmInfoNFE::sbtCancelarClick() {
    if (header_ && startedEdit_ && header_->Editing())
        header_->Cancel();
}
