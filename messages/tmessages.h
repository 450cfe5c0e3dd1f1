#pragma once

// A screen's message catalogue: every user text of a screen lives in one, as lines "key|text".
// Code asks for a text by key; a key the catalogue does not hold is a programmer error.

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace messages {

// Thrown by Format when the text asks for more values than it was given or holds a
// placeholder other than %s; callers such as the error view retry with other values.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMessages {
public:
    // name identifies the catalogue in error messages ("TfrmLancNFEntrada.msgPadrao").
    // Each line is "key|text": the key is everything before the first bar, the text everything
    // after it, further bars included. Blank lines are skipped; a line without a bar, with an
    // empty key or with a key seen before throws std::logic_error.
    TMessages(const QString& name, const QStringList& lines);
    // The same from the whole content of a catalogue file (UTF-8, LF or CRLF line ends).
    static TMessages fromText(const QString& name, const QString& text);

    // The text of key. An exact match wins; a key spelled with another case resolves to the one
    // entry that matches ignoring case, as some screens ask "Fili_inf" for "Fili_Inf". No entry,
    // or several that differ only by case, throws std::logic_error naming catalogue and key.
    QString Msg(const QString& key) const;
    bool Contains(const QString& key) const;

    const QString& Name() const { return name_; }
    // Keys in catalogue order.
    const QStringList& Keys() const { return keys_; }

private:
    // Index into keys_/texts_, or -1 when no entry (or more than one, for the folded key) matches.
    int indexOf(const QString& key) const;

    QString name_;
    QStringList keys_;
    QStringList texts_;
    QHash<QString, int> exact_;
    QHash<QString, int> folded_; // case-folded key -> index, -1 when the folding is ambiguous
};

// Fills the %s placeholders of text with values, in order; "%%" gives a literal "%". Values are
// inserted as they are, never scanned for placeholders. Extra values are ignored.
QString Format(const QString& text, const QStringList& values);

} // namespace messages
