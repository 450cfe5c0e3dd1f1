/*
 * Builds the CPF/CNPJ dialog and its single check. The caller names a target field with SetField
 * and may place the dialog with PlaceOver; on each show, FormShow sets the caption and the current
 * value. Leaving the box, clicking confirm or pressing Enter runs medCodigoExit. Cancel sets a
 * flag that makes the exit check return at once, so the cleared box is not refused as empty. A
 * value is stored bare, as Ajusta_Inscricao leaves it, and only displayed with the separators of
 * its picture.
 */
#include "screens/pickers/cpf_cnpj.h"

#include "entry/layout_widgets.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/data/dataset.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/screens/form_fields.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"
#include "screens/pickers/picker_support.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString msg(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmCpfCnpj"), QStringLiteral("msgPadrao")).Msg(key);
}

// "F" for a valid CPF, "J" for a valid CNPJ (letters included), empty for anything else.
QString personType(const QString& bare) {
    // The length decides which checksum is tried: 11 characters for a CPF, 14 for a CNPJ. A
    // 12-character value gives an empty type whatever its characters are.
    if (bare.size() == 11 && host::CPFOk(bare))
        return QStringLiteral("F");
    if (bare.size() == 14 && host::CGCOk(bare))
        return QStringLiteral("J");
    return QString();
}

// A valid number in its person type's picture; anything else as it was typed.
QString shown(const QString& value) {
    // The bare form is what gets validated; an invalid value comes back exactly as typed,
    // separators included.
    const QString bare = host::Ajusta_Inscricao(value);
    const QString type = personType(bare);
    return type.isEmpty() ? value : host::FormatMaskText(host::PictPess(type), bare);
}

} // namespace

TfrmCpfCnpj::TfrmCpfCnpj(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmCpfCnpj"));
    setWindowTitle(QStringLiteral("CPF/CNPJ"));
    // Returns FORNECEDOR rows whose registration equals P_NRINSJURFORN. P_TNRINSJURFORN "T" lists
    // every supplier, and the check passes "N".
    qryFornecedor.SetSQL(QStringLiteral(
        "SELECT NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN, CDFORNECED FROM FORNECEDOR "
        "WHERE (NRINSJURFORN = :P_NRINSJURFORN OR :P_TNRINSJURFORN = 'T')"));

    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QWidget(panCorpo);
    host::FormFields form(fields);
    medCodigo = entry_layout::InputBox(fields, "medCodigo", 19);
    // A CNPJ may carry letters in its first places; separators may be typed or left out.
    medCodigo->setMaxLength(18);
    // Each typed character is upper-cased before matching, so lower-case CNPJ letters are
    // accepted. Anything other than digits, letters, '.', '/', space and '-' is refused.
    medCodigo->setValidator(
        new pickers::UpperCaseValidator(QStringLiteral("[0-9A-Z./ -]"), medCodigo));
    medCodigo->installEventFilter(this);
    form.add(QStringLiteral("CPF/&CNPJ:"), medCodigo);
    form.finish();
    column->addWidget(fields);
    // The buttons are reached by Tab, so a click checks the value once, as the button does.
    for (QPushButton* b : {sbtConfirmar, sbtCancelar})
        b->setFocusPolicy(Qt::TabFocus);
    resize(sizeHint().expandedTo(QSize(340, 0)));
}

// ---- showing

void TfrmCpfCnpj::FormShow() {
    const QString caption = Cli_dfe99010::stCaption.trimmed();
    // An empty caption gives the plain title; a caption X gives "X CPF/CNPJ".
    setWindowTitle(caption.isEmpty() ? QStringLiteral("CPF/CNPJ")
                                     : caption + QStringLiteral(" CPF/CNPJ"));
    medCodigo->setText(shown(Cli_dfe99010::stCPFCNPJ.trimmed()));
    // The text is selected, so typing replaces the value shown.
    medCodigo->selectAll();
    medCodigo->setFocus(Qt::OtherFocusReason);
}

void TfrmCpfCnpj::PlaceOver(QWidget* anchor) {
    // Sized first, so the frame size used for centring and clamping is the final one.
    adjustSize();
    const QSize size = frameGeometry().size();
    QPoint at = qobject_cast<QLineEdit*>(anchor) ? anchor->mapToGlobal(QPoint(0, 0))
                                                 : anchor->mapToGlobal(anchor->rect().center()) -
                                                       QPoint(size.width() / 2, size.height() / 2);
    if (QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // Clamped so the whole frame stays in the available area. The max keeps the bounds ordered
        // when the dialog is larger than the screen, pinning it to the top-left. Example: with an
        // area 0 to 1919 wide and a 340-wide dialog, an x of 1800 becomes 1579.
        at.setX(qBound(room.left(), at.x(), std::max(room.left(), room.right() - size.width())));
        at.setY(qBound(room.top(), at.y(), std::max(room.top(), room.bottom() - size.height())));
    }
    // The place is stored for the caller as well as applied.
    Cli_dfe99010::ptPosicao = at;
    move(at);
}

void TfrmCpfCnpj::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    // Reset on every show, so a cancel from an earlier opening does not skip the checks.
    cancelled_ = false;
    FormShow();
}

// ---- checks

void TfrmCpfCnpj::medCodigoExit() {
    if (cancelled_)
        return;
    const QString bare = host::Ajusta_Inscricao(medCodigo->text());
    const auto refuse = [this](const char* key) {
        medCodigo->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg(QString::fromLatin1(key)));
    };
    // An empty value is refused even with no field in edit. The type and supplier checks run only
    // while the target field's dataset is in edit.
    if (bare.isEmpty())
        refuse("CPFCNPJ_Inf");
    if (!field_ || !field_->DataSet().Editing())
        return;
    const QString type = personType(bare);
    if (type.isEmpty())
        refuse("CPFCNPJ_Inv");
    // A number already registered to a supplier is refused.
    pickers::openLookup(qryFornecedor,
                        {{"P_NRINSJURFORN", bare}, {"P_TNRINSJURFORN", QStringLiteral("N")}});
    if (!qryFornecedor.IsEmpty())
        refuse("Forn_Cad");
    // Stored bare and shown in its type's picture; for example, a valid 11-digit CPF is shown in
    // PictPess("F").
    field_->SetValue(bare);
    medCodigo->setText(host::FormatMaskText(host::PictPess(type), bare));
}

void TfrmCpfCnpj::sbtCancelarClick() {
    // Once set, the flag stops medCodigoExit from checking for the rest of this opening.
    medCodigo->clear();
    cancelled_ = true;
}

bool TfrmCpfCnpj::eventFilter(QObject* watched, QEvent* event) {
    if (watched == medCodigo && event->type() == QEvent::FocusOut)
        host::checkOnExit(medCodigo, static_cast<QFocusEvent*>(event), [this] { medCodigoExit(); });
    return host::TfrmRotiGeral::eventFilter(watched, event);
}

void TfrmCpfCnpj::keyPressEvent(QKeyEvent* event) {
    // One field: Enter closes the dialog the way the confirm button does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, which is masked out so both Enter keys count. Enter
    // with Shift or Ctrl goes to the base handler.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        Confirmar();
        return;
    }
    host::TfrmRotiGeral::keyPressEvent(event);
}
