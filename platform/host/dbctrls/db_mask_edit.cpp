/*
 * Translates the screens' edit masks into Qt input masks, and pulls the typed characters back out
 * of a masked text. TDBMaskEdit builds on this: it stores the unmasked text through a writer on
 * its binding, sets the Qt mask only while focused, and unfocused lays the bare value into the
 * mask's picture. TDBRichEdit keeps typed text pending in its binding and commits it on leaving
 * through checkOnExit. It rereads the committed value on each refresh or refusal.
 */
#include "platform/host/dbctrls/db_mask_edit.h"

#include "platform/data/dataset.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/text_utils.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace host {

using namespace nfe::data;

namespace {

// The screens' mask letters and their Qt input-mask counterparts: L/l letter, A/a letter or
// digit, C/c any character, 0/9 digit, # digit or sign (required / optional).
QChar qtPlace(QChar c) {
    switch (c.unicode()) {
    case 'L':
        return QLatin1Char('A');
    case 'l':
        return QLatin1Char('a');
    case 'A':
        return QLatin1Char('N');
    case 'a':
        return QLatin1Char('n');
    case 'C':
        return QLatin1Char('X');
    case 'c':
        return QLatin1Char('x');
    case '0':
        return QLatin1Char('0');
    case '9':
        return QLatin1Char('9');
    case '#':
        return QLatin1Char('#');
    default:
        return QChar();
    }
}

bool isCaseDirective(QChar c) {
    return c == u'>' || c == u'<';
}

// Qt treats these as mask letters; written literally they need a backslash.
bool qtMeta(QChar c) {
    return QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\").contains(c);
}

} // namespace

EditMaskParts parseEditMask(const QString& mask) {
    const QStringList parts = mask.split(QLatin1Char(';'));
    EditMaskParts out;
    // Only an explicit "1" keeps literals; a missing part or any other value stores bare values.
    // The blank defaults to '_'.
    out.saveLiterals = parts.size() > 1 && parts[1].trimmed() == QLatin1String("1");
    if (parts.size() > 2 && !parts[2].isEmpty())
        out.blank = parts[2].at(0);
    const QString& body = parts[0];
    QString qt;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'!')
            continue; // blanks placement: Qt has no such directive
        // An escaped character is copied with its backslash and never translated, so "\9" stays a
        // literal 9.
        if (c == u'\\' && i + 1 < body.size()) {
            qt += QLatin1Char('\\');
            qt += body[++i];
        } else if (isCaseDirective(c)) {
            qt += c;
        } else if (const QChar place = qtPlace(c); !place.isNull()) {
            qt += place;
        } else {
            // Unmapped characters are literals: '.' or '/' pass as they are, while a Qt letter
            // such as 'H' is escaped. For example, "99.999;0;_" becomes "99.999;_".
            if (qtMeta(c))
                qt += QLatin1Char('\\');
            qt += c;
        }
    }
    out.qtInputMask = qt + QLatin1Char(';') + out.blank;
    return out;
}

QString unmaskedText(const QString& mask, const QString& shown) {
    const EditMaskParts parts = parseEditMask(mask);
    // Kept literals mean the text is stored as shown, less surrounding spaces.
    if (parts.saveLiterals)
        return shown.trimmed();
    // Walk the mask and the text together, keeping what stands in an input place.
    const QString body = mask.split(QLatin1Char(';')).first();
    QString raw;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < body.size() && pos < shown.size(); ++i) {
        const QChar c = body[i];
        // Directives take no position in the text, while an escaped literal consumes one
        // character.
        if (c == u'!' || isCaseDirective(c))
            continue;
        if (c == u'\\') {
            ++i;
            ++pos;
            continue;
        }
        const QChar typed = shown[pos++];
        // For example, mask "99.999" over "12.3__" keeps 1, 2 and 3, giving "123".
        if (!qtPlace(c).isNull() && typed != parts.blank && typed != u' ')
            raw += typed;
    }
    return raw;
}

TDBMaskEdit::TDBMaskEdit(QWidget* parent) : TDBEdit(parent) {
    Link().SetWriter([this](TField& field, const QString& text) {
        const QString mask = ActiveMask();
        field.SetText(mask.isEmpty() ? text : unmaskedText(mask, text));
    });
}

QString TDBMaskEdit::ActiveMask() const {
    if (!ownMask_.isEmpty())
        return ownMask_;
    const TField* f = const_cast<TDBMaskEdit*>(this)->Field();
    return f ? f->EditMask() : QString();
}

void TDBMaskEdit::focusInEvent(QFocusEvent* event) {
    const QString mask = ActiveMask();
    if (!mask.isEmpty() && !Link().Pending())
        setInputMask(parseEditMask(mask).qtInputMask);
    TDBEdit::focusInEvent(event); // shows the bare value, which the mask lays out
}

void TDBMaskEdit::showValue() {
    TDBEdit::showValue();
    const QString mask = ActiveMask();
    // An input mask still set means focusOutEvent has not cleared it yet; that handler calls this
    // again once it has.
    if (hasFocus() || mask.isEmpty() || !inputMask().isEmpty())
        return;
    // The case and blank directives of a mask are not characters of the picture.
    QString picture = mask.section(QLatin1Char(';'), 0, 0);
    picture.remove(QLatin1Char('!')).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    if (const QString shown = FormatMaskText(picture, text()); shown != text())
        setText(shown);
}

void TDBMaskEdit::focusOutEvent(QFocusEvent* event) {
    TDBEdit::focusOutEvent(event);
    if (!hasFocus()) {
        // The mask is cleared before showValue, whose early return checks for it.
        setInputMask(QString());
        showValue();
    }
}

bool TDBMaskEdit::blank() const {
    const QString mask = ActiveMask();
    if (inputMask().isEmpty() || mask.isEmpty())
        return false;
    // The mask's places only, whether or not the value keeps its separators.
    const QString places =
        mask.section(QLatin1Char(';'), 0, 0) + QStringLiteral(";0;") + parseEditMask(mask).blank;
    return unmaskedText(places, displayText()).isEmpty();
}

void TDBMaskEdit::mousePressEvent(QMouseEvent* event) {
    TDBEdit::mousePressEvent(event);
    // Set after the base handler on both press and release, so neither event leaves the cursor
    // where the mouse fell.
    if (blank())
        setCursorPosition(0);
}

void TDBMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    TDBEdit::mouseReleaseEvent(event);
    if (blank())
        setCursorPosition(0);
}

TDBRichEdit::TDBRichEdit(QWidget* parent)
    : QPlainTextEdit(parent), link_(new TFieldDataLink(this)) {
    connect(link_, &TFieldDataLink::refresh, this, [this] { showValue(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText in showValue also fires textChanged; showing_ keeps that echo from being
        // taken as typing.
        if (showing_)
            return;
        bool accepted = false;
        // guard catches an exception from going into edit and leaves accepted false, so both a
        // refusal and an error restore the committed text.
        guard([&] { accepted = link_->Typed(toPlainText()); });
        if (!accepted)
            showValue();
    });
    showValue();
}

bool TDBRichEdit::UpdateRecord() {
    // True when the pending text was written or nothing was pending; false when the field's checks
    // threw.
    return guard([&] { link_->Commit(); });
}

void TDBRichEdit::showValue() {
    const QString text = link_->Text(true);
    setReadOnly(!link_->CanModify());
    // Unchanged text is not set again, which would fire textChanged and reset the editor's
    // contents.
    if (text == toPlainText())
        return;
    showing_ = true;
    setPlainText(text);
    showing_ = false;
}

void TDBRichEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A refused commit leaves the typed text pending and checkOnExit sends the focus back; only a
    // success rereads the value.
    if (checkOnExit(this, event, [this] { link_->Commit(); }))
        showValue();
}

void TDBRichEdit::keyPressEvent(QKeyEvent* event) {
    // Esc with nothing pending goes to the base editor unchanged.
    if (event->key() == Qt::Key_Escape && link_->Pending()) {
        link_->Reset();
        showValue();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace host
