#include "platform/host/dbctrls/field_link.h"

#include "platform/host/dbctrls/data_source.h"
#include "platform/host/text_utils.h"

#include <QRegularExpression>

namespace host {

using namespace nfe::data;

namespace {

// A plain number in the Brazilian form gets its thousands dots, as the lists show amounts; other
// texts (blank, a format with its own symbols) are left as they are.
QString withThousands(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^(-?)(\\d{4,})(,\\d*)?$"));
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch())
        return text;
    QString digits = m.captured(2);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return m.captured(1) + digits + m.captured(3);
}

} // namespace

TFieldDataLink::TFieldDataLink(QObject* parent) : QObject(parent) {}

void TFieldDataLink::SetDataSource(TDataSource* source) {
    if (source == source_)
        return;
    for (auto* c : {&dataConn_, &stateConn_, &updateConn_})
        disconnect(*c);
    source_ = source;
    pending_ = false;
    if (source_) {
        dataConn_ = connect(source_, &TDataSource::dataChanged, this, &TFieldDataLink::dataChanged);
        stateConn_ = connect(source_, &TDataSource::stateChanged, this, [this] {
            if (!preparing_)
                Q_EMIT refresh();
        });
        // Post hands the typed text over before it writes; a refusal stops the post.
        updateConn_ = connect(source_, &TDataSource::updateRecord, this, &TFieldDataLink::Commit);
    }
    Q_EMIT refresh();
}

void TFieldDataLink::SetFieldName(const QString& name) {
    fieldName_ = name;
    pending_ = false;
    Q_EMIT refresh();
}

TField* TFieldDataLink::Field() const {
    if (!source_ || !source_->Showing() || fieldName_.isEmpty())
        return nullptr;
    return source_->DataSet()->FindField(fieldName_);
}

void TFieldDataLink::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Q_EMIT refresh();
}

bool TFieldDataLink::CanModify() const {
    const TField* f = Field();
    return f && !readOnly_ && !f->ReadOnly() &&
           (source_->AutoEdit() || source_->State() != dsBrowse);
}

QString TFieldDataLink::fieldText(const TField& field, bool forEditing) {
    QString text = forEditing ? field.Text() : field.DisplayText();
    if (!forEditing && !field.EditMask().isEmpty() && field.DisplayFormat().isEmpty() &&
        !field.OnGetText)
        text = FormatMaskText(field.EditMask(), text);
    return text;
}

QString TFieldDataLink::Text(bool forEditing) const {
    if (pending_)
        return typed_;
    const TField* f = Field();
    if (!f)
        return QString();
    const QString text = reader_ ? reader_(*f, forEditing) : fieldText(*f, forEditing);
    // While typed in the number stays bare, so the clerk edits digits, not separators; the
    // field reads it back with or without the dots.
    return !forEditing && f->DataType() == ftFloat ? withThousands(text) : text;
}

bool TFieldDataLink::Typed(const QString& text) {
    if (!CanModify())
        return false;
    preparing_ = true;
    bool ready = false;
    try {
        ready = source_->Edit();
    } catch (...) {
        preparing_ = false;
        throw;
    }
    preparing_ = false;
    if (!ready)
        return false;
    typed_ = text;
    pending_ = true;
    return true;
}

void TFieldDataLink::Commit() {
    if (!pending_)
        return;
    TField* f = Field();
    if (!f) {
        pending_ = false;
        return;
    }
    const QString text = typed_;
    if (writer_)
        writer_(*f, text);
    else
        f->SetText(text);
    pending_ = false;
    Q_EMIT refresh();
}

void TFieldDataLink::Reset() {
    pending_ = false;
    Q_EMIT refresh();
}

void TFieldDataLink::dataChanged(TField* field) {
    if (preparing_)
        return;
    if (field == nullptr) {
        pending_ = false; // another record, a cancel or a reload: what was typed no longer applies
        Q_EMIT refresh();
    } else if (!pending_ && field->FieldName().compare(fieldName_, Qt::CaseInsensitive) == 0) {
        Q_EMIT refresh();
    }
}

} // namespace host
