/*
 * Shared helpers for the pickers: reading the entry screen's header and branch parameters, opening
 * and titling lookup queries, building upper-casing validators and code boxes, and binding remote
 * connections. Every reader gives an empty string when there is no entry screen or its dataset is
 * closed or empty, and it trims what it reads, so callers treat a missing value and a blank one
 * alike.
 */
#include "screens/pickers/picker_support.h"

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "remote/connections.h"

#include <QLineEdit>

namespace pickers {

namespace {

QString currentText(const nfe::data::TClientDataSet& dataSet, const char* field) {
    if (!dataSet.Active() || dataSet.IsEmpty())
        return QString();
    return dataSet.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

} // namespace

TfrmLancNFEntrada* entryScreen() {
    return Cli_dfe99000::frmLancNFEntrada.data();
}

bool headerEditing() {
    TfrmLancNFEntrada* entry = entryScreen();
    return entry && entry->Records().cdsNotaFiscal.Editing();
}

QString headerText(const char* field) {
    TfrmLancNFEntrada* entry = entryScreen();
    return entry ? currentText(entry->Records().cdsNotaFiscal, field) : QString();
}

QString paramText(const char* field) {
    TfrmLancNFEntrada* entry = entryScreen();
    return entry ? currentText(entry->Records().cdsParamDFE, field) : QString();
}

QString invoiceBranch() {
    // The header's branch comes first; when it is empty, the entry screen's branch code is used,
    // and with no entry screen the result is empty.
    const QString branch = headerText("CDFILIAL");
    if (!branch.isEmpty() || !entryScreen())
        return branch;
    return entryScreen()->branchCode();
}

void openLookup(nfe::db::TADOIBQuery& query,
                std::initializer_list<std::pair<const char*, QVariant>> values) {
    // Closed before the parameters change and reopened after them, against the lookup database
    // each time.
    query.Close();
    query.SetDatabase(nfe::package::lookupDb());
    for (const auto& [name, value] : values)
        query.ParamByName(QString::fromLatin1(name)).SetValue(value);
    query.Open();
}

void titleColumns(nfe::db::TADOIBQuery& query,
                  std::initializer_list<std::pair<const char*, const char*>> titles) {
    auto& rows = query.DataSet();
    for (const auto& [field, title] : titles)
        rows.FieldByName(QString::fromLatin1(field)).SetDisplayLabel(QString::fromUtf8(title));
}

UpperCaseValidator::UpperCaseValidator(const QString& allowed, QObject* parent)
    : QValidator(parent),
      allowed_(QRegularExpression::anchoredPattern(QStringLiteral("(?:%1)*").arg(allowed))) {}

QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
    // Upper-cased in place, so the box shows capitals as they are typed.
    input = input.toUpper();
    return allowed_.match(input).hasMatch() ? Acceptable : Invalid;
}

QLineEdit* CodeBox(QWidget* parent, const char* name, int chars) {
    QLineEdit* box = entry_layout::InputBox(parent, name, chars + 1);
    box->setMaxLength(chars);
    box->setValidator(new UpperCaseValidator(QStringLiteral("[0-9A-Z]"), box));
    return box;
}

void bindToModule(host::TNetConnection& connection, const char* module) {
    connection.ServerName = QString::fromLatin1(module);
    connection.ThrowException = false;
    connection.OnBeforeConnect = nfe::remote::takeHostAddress;
}

} // namespace pickers
