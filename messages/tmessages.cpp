/*
 * Parses a catalogue's "key|text" lines into parallel key and text lists plus an exact and a
 * case-folded lookup hash. fromText strips a leading byte-order mark and splits on line feeds. The
 * constructor drops trailing carriage returns and blank lines, and throws on malformed or repeated
 * keys. Msg and Contains both resolve through indexOf, which tries the exact hash before the
 * folded one. Format, apart from the class, fills %s placeholders in order.
 */
#include "messages/tmessages.h"

namespace messages {

namespace {

[[noreturn]] void badCatalogue(const QString& name, const QString& why) {
    throw std::logic_error(QStringLiteral("catalogue %1: %2").arg(name, why).toStdString());
}

} // namespace

TMessages::TMessages(const QString& name, const QStringList& lines) : name_(name) {
    for (QString line : lines) {
        // Texts never hold line breaks: a stray carriage return comes from a CRLF file.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0)
            badCatalogue(name_, QStringLiteral("line without a bar: \"%1\"").arg(line));
        if (bar == 0)
            badCatalogue(name_, QStringLiteral("line with an empty key: \"%1\"").arg(line));
        const QString key = line.left(bar);
        // The duplicate check is exact only, so keys differing just by case are both accepted.
        if (exact_.contains(key))
            badCatalogue(name_, QStringLiteral("key \"%1\" appears twice").arg(key));

        const int index = int(keys_.size());
        keys_.append(key);
        texts_.append(line.mid(bar + 1));
        exact_.insert(key, index);
        const QString folded = key.toCaseFolded();
        // A second key folding to the same string marks the folded entry -1. "ABC" and "abc" then
        // still resolve exactly, but "Abc" throws; a third key keeps -1.
        folded_.insert(folded, folded_.contains(folded) ? -1 : index);
    }
}

TMessages TMessages::fromText(const QString& name, const QString& text) {
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    return TMessages(name, body.split(QLatin1Char('\n')));
}

int TMessages::indexOf(const QString& key) const {
    const auto exact = exact_.constFind(key);
    if (exact != exact_.constEnd())
        return *exact;
    return folded_.value(key.toCaseFolded(), -1);
}

QString TMessages::Msg(const QString& key) const {
    const int index = indexOf(key);
    if (index < 0)
        throw std::logic_error(
            QStringLiteral("catalogue %1 holds no entry \"%2\"").arg(name_, key).toStdString());
    return texts_.at(index);
}

bool TMessages::Contains(const QString& key) const {
    return indexOf(key) >= 0;
}

QString Format(const QString& text, const QStringList& values) {
    QString out;
    out.reserve(text.size() + 16 * values.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        // A lone "%" at the end reads a null QChar, which matches neither branch and throws.
        const QChar conversion = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (conversion == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
        } else if (conversion == QLatin1Char('s')) {
            if (next >= values.size())
                throw FormatError(QStringLiteral("\"%1\" asks for more than %2 value(s)")
                                      .arg(text, QString::number(values.size()))
                                      .toStdString());
            out.append(values.at(next++));
        } else {
            throw FormatError(
                QStringLiteral("\"%1\" holds a placeholder other than %s").arg(text).toStdString());
        }
        // Skips the conversion character, so "%%s" gives a literal "%s" rather than a value.
        ++i;
    }
    return out;
}

} // namespace messages
