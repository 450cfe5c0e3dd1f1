#pragma once

// Data-aware editors beyond the plain line edit: a masked edit that guides typing with the
// field's edit mask, and a multi-line text editor for long texts (additional data, notes).

#include "platform/host/dbctrls/db_edits.h"

#include <QPlainTextEdit>

namespace host {

// The parts of an edit mask in the screens' notation, "mask;saveLiterals;blank"
// (e.g. ">aaaaa;0; " or "99.999.999/9999-99").
struct EditMaskParts {
    QString qtInputMask;       // the same mask in Qt's input-mask notation, blank included
    bool saveLiterals = false; // the stored value keeps the mask's separators
    QChar blank = QLatin1Char('_');
};
// The screens' masks store bare values unless the second part says "1": the tax ids, dates of
// the list and codes are kept without their separators.
EditMaskParts parseEditMask(const QString& mask);
// What a value typed in a masked box stores: with saveLiterals false, only the characters typed
// in the mask's input places (blanks dropped).
QString unmaskedText(const QString& mask, const QString& shown);

// While focused the box takes the field's edit mask (or the one set here) as a Qt input mask;
// unfocused it shows the display text like TDBEdit.
class TDBMaskEdit : public TDBEdit {
public:
    explicit TDBMaskEdit(QWidget* parent = nullptr);
    // A mask of the control's own; empty uses the field's EditMask.
    void SetEditMask(const QString& mask) {
        ownMask_ = mask;
        if (!hasFocus())
            showValue();
    }
    QString ActiveMask() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A click into a box holding nothing yet puts the cursor at its first place, where typing
    // starts, wherever the mouse fell.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Unfocused, a bare value is laid into the mask's picture (a CNPJ reads 12.345.678/0001-95).
    void showValue() override;

private:
    // Nothing typed in the mask's places yet.
    bool blank() const;
    QString ownMask_;
};

// A multi-line text over a string field; leaving it writes the text through the field's checks
// (a text longer than the field is refused and the user stays on it), Esc drops what was typed.
class TDBRichEdit : public QPlainTextEdit {
public:
    explicit TDBRichEdit(QWidget* parent = nullptr);

    TFieldDataLink& Link() { return *link_; }
    void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
    void SetDataField(const QString& name) { link_->SetFieldName(name); }
    bool UpdateRecord();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showValue();
    TFieldDataLink* link_;
    bool showing_ = false;
};

using TDBMemo = TDBRichEdit;

} // namespace host
