/*
 * Binds a QLineEdit and a QComboBox to one field each through a TFieldDataLink. The link's refresh
 * signal redraws the control through showValue, and the user's text or choice goes to Typed, then
 * Commit. Each write runs inside guard, whose boolean result says whether it got through. The date
 * edit only replaces the link's reader and writer with a dd/MM/yyyy form.
 */
#include "platform/host/dbctrls/db_edits.h"

#include "platform/data/dataset.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/numbers_dates.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace host {

using namespace nfe::data;

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), link_(new TFieldDataLink(this)) {
    connect(link_, &TFieldDataLink::refresh, this, [this] { showValue(); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
    showValue();
}

void TDBEdit::typed(const QString& text) {
    bool accepted = false;
    // When guard reports failure, or Typed refuses, accepted stays false, and showValue puts the
    // field's text back over what was typed.
    guard([&] { accepted = link_->Typed(text); });
    if (!accepted)
        showValue();
}

bool TDBEdit::UpdateRecord() {
    return guard([&] { link_->Commit(); });
}

void TDBEdit::showValue() {
    const TField* f = link_->Field();
    const bool editing = hasFocus();
    // While typing, no more than the field holds; shown, a mask may make the text longer.
    setMaxLength(editing && f && f->DataType() == ftString && f->Size() > 0 ? f->Size() : 32767);
    // setText moves the caret to the end, so the old position is restored, clamped with min when
    // the new text is shorter.
    const int cursor = cursorPosition();
    setText(link_->Text(editing));
    if (editing)
        setCursorPosition(std::min(cursor, int(text().size())));
    setReadOnly(!link_->CanModify());
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // With a value still pending, redrawing would throw away the text the user typed before
    // leaving.
    if (!link_->Pending())
        showValue(); // the editing form of the value (no display format)
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A refused value keeps the user here, with what was typed, to fix it.
    const auto reason = event->reason();
    const bool userLeft = host::movedByUser(reason);
    // checkOnExit runs the commit and then OnExit. When it returns true, showValue redraws the
    // field's value, now in its display form since the focus is gone.
    if (checkOnExit(this, event, [this, userLeft] {
            link_->Commit();
            if (userLeft && OnExit)
                OnExit();
        }))
        showValue();
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && link_->Pending()) {
        link_->Reset();
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TDBDateEdit::TDBDateEdit(QWidget* parent) : TDBEdit(parent) {
    setInputMask(DateMask() + QStringLiteral(";_"));
    Link().SetReader([](const TField& field, bool forEditing) {
        // With an OnGetText handler, the field's own text is used. Otherwise a null field shows
        // empty, and any other field shows only its date part.
        if (field.OnGetText || field.IsNull())
            return field.OnGetText ? TFieldDataLink::fieldText(field, forEditing) : QString();
        return field.AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    });
    Link().SetWriter([](TField& field, const QString& text) {
        if (field.OnSetText)
            return field.SetText(text);
        DateSetText(field, text);
    });
}

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), link_(new TFieldDataLink(this)) {
    connect(link_, &TFieldDataLink::refresh, this, [this] { showValue(); });
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

void TDBComboBox::SetItems(const QStringList& items, const QStringList& values) {
    clear();
    addItems(items);
    values_ = values;
    showValue();
}

QString TDBComboBox::valueOf(int index) const {
    // Without Values, the item text itself is stored. With Values, an index past their end gives
    // an empty string.
    return values_.isEmpty() ? itemText(index) : values_.value(index);
}

void TDBComboBox::showValue() {
    const TField* f = link_->Field();
    const QString stored = f ? f->AsString() : QString();
    int index = -1;
    // There is no break, so with duplicate values the last matching item wins. No field, or no
    // match, leaves index -1 and an empty box.
    for (int i = 0; i < count() && f; ++i)
        if (valueOf(i) == stored)
            index = i;
    setCurrentIndex(index);
    setEnabled(link_->CanModify() || (f && index >= 0));
}

void TDBComboBox::chosen(int index) {
    // A choice is a whole value: it is written at once, through the field's checks.
    const bool written = guard([&] {
        if (link_->Typed(valueOf(index)))
            link_->Commit();
    });
    // A refused choice is dropped from the link, so showValue shows the stored value again.
    if (!written)
        link_->Reset();
    showValue();
}

} // namespace host
