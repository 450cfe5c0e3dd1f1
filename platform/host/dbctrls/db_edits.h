#pragma once

// The data-aware editors: a line edit, a date edit and a combo box over one field each. All of
// them go through TFieldDataLink, so they behave alike: typing puts the record in edit, leaving
// the control writes the value through the field's checks (a refusal shows its message and keeps
// the user on the control with the typed text), Esc drops what was typed.

#include "platform/host/dbctrls/field_link.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <functional>

namespace host {

class TDBEdit : public QLineEdit {
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TFieldDataLink& Link() { return *link_; }
    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString& name) { link_->SetFieldName(name); }
    nfe::data::TField* Field() const { return link_->Field(); }
    void SetReadOnlyField(bool readOnly) { link_->SetReadOnly(readOnly); }

    // Writes what was typed now (what leaving the control does); false when it was refused.
    bool UpdateRecord();

    // The screen's own check of the value, run after it was written when the user leaves the
    // control (Tab, a click, a shortcut; not when code moves the focus). A check that throws keeps
    // the user on the control, as a refused value does.
    std::function<void()> OnExit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    virtual void showValue();

private:
    void typed(const QString& text);
    TFieldDataLink* link_;
};

// Dates typed as "31/12/2026"; an empty box clears the field.
class TDBDateEdit : public TDBEdit {
public:
    explicit TDBDateEdit(QWidget* parent = nullptr);
};

using TDBDateEditPlus = TDBDateEdit;

// A choice among Items; with Values, item i stores Values[i] (the field keeps codes, the user
// sees names).
class TDBComboBox : public QComboBox {
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    TFieldDataLink& Link() { return *link_; }
    void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
    void SetDataField(const QString& name) { link_->SetFieldName(name); }
    void SetItems(const QStringList& items, const QStringList& values = QStringList());

private:
    void showValue();
    void chosen(int index);
    QString valueOf(int index) const;

    TFieldDataLink* link_;
    QStringList values_;
};

} // namespace host
