#pragma once

// TFieldDataLink: the one binding between a control and a field, used by every data-aware edit
// and grid cell. It shows the committed value, holds what the user typed until it is accepted,
// writes it through the field's own checks (a refusal keeps the typed text so the user can fix
// it) and can drop it.

#include "platform/host/dbctrls/data_source.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace host {

class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    // Turns typed text into the field's value; the default is the field's own SetText.
    using Writer = std::function<void(nfe::data::TField& field, const QString& text)>;
    // The text a control shows for the field (forEditing: while it has the focus).
    using Reader = std::function<QString(const nfe::data::TField& field, bool forEditing)>;

    explicit TFieldDataLink(QObject* parent = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The field, when the data source shows an open dataset that has it.
    nfe::data::TField* Field() const;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // The control may change the value: a field to write, not read-only anywhere.
    bool CanModify() const;
    void SetWriter(Writer writer) { writer_ = std::move(writer); }
    void SetReader(Reader reader) { reader_ = std::move(reader); }

    // The committed value as the control shows it. Not being typed in, a number carries the
    // thousands dots ("19.367,81") whatever the field's format says.
    QString Text(bool forEditing) const;
    // The user typed text: the dataset goes into edit (AutoEdit) and the text is kept. False when
    // the control may not change, and it should show the committed value again.
    bool Typed(const QString& text);
    bool Pending() const { return pending_; }
    const QString& PendingText() const { return typed_; }
    // Writes the kept text into the field. The field's checks may throw; the text then stays kept.
    void Commit();
    // Drops the kept text (Esc); the control shows the committed value again.
    void Reset();

    // What a control without a reader shows: the field's text, laid into its edit mask when it
    // has one and no format of its own.
    static QString fieldText(const nfe::data::TField& field, bool forEditing);

Q_SIGNALS:
    // The control must show Text() again: value, record, state or layout changed.
    void refresh();

private:
    void dataChanged(nfe::data::TField* field);

    QPointer<TDataSource> source_;
    QString fieldName_;
    bool readOnly_ = false;
    Writer writer_;
    Reader reader_;
    QString typed_;
    bool pending_ = false;
    bool preparing_ = false; // the dataset's own notices while going into edit are not news
    QMetaObject::Connection dataConn_, stateConn_, updateConn_;
};

} // namespace host
