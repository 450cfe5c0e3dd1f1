#pragma once

// What the entry screen's pickers share: the entry screen they work for (its header and branch
// parameters), their lookups over the reference database, the code boxes they type in and the
// connections they call the server through.

#include "platform/db/query.h"
#include "platform/rpc/net_connection.h"

#include <QRegularExpression>
#include <QValidator>
#include <QVariant>
#include <initializer_list>
#include <utility>

class QLineEdit;
class TfrmLancNFEntrada;

namespace pickers {

// The entry screen the pickers read and write; null when none is open.
TfrmLancNFEntrada* entryScreen();
// The entry screen's header is being typed (edit or insert).
bool headerEditing();
// A trimmed text of the header's current row; empty while the header is closed or empty.
QString headerText(const char* field);
// A trimmed text of the branch parameters (cdsParamDFE); empty when they are not loaded.
QString paramText(const char* field);
// The branch the invoice is received at: the header's, else the one the entry screen shows.
QString invoiceBranch();

// Binds the values (a null QVariant binds SQL NULL) and opens the query on the reference
// database.
void openLookup(nfe::db::TADOIBQuery& query,
                std::initializer_list<std::pair<const char*, QVariant>> values);
// Names the columns a search window shows.
void titleColumns(nfe::db::TADOIBQuery& query,
                  std::initializer_list<std::pair<const char*, const char*>> titles);

// Keeps a box's text in upper case and refuses characters outside `allowed` (one character's
// class, e.g. "[0-9A-Z]"), so codes are typed the way they are stored.
class UpperCaseValidator : public QValidator {
public:
    UpperCaseValidator(const QString& allowed, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    QRegularExpression allowed_;
};

// A code box of `chars` upper-case letters or digits.
QLineEdit* CodeBox(QWidget* parent, const char* name, int chars);

// A connection of a picker's own to one remote data module, which takes the server's address
// from the host at every connect, as the entry screen's connections do.
void bindToModule(host::TNetConnection& connection, const char* module);

} // namespace pickers
