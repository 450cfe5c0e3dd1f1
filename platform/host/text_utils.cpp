/*
 * Implements the host's text routines: trimming, padding, code normalisation and laying text into
 * a mask. Ajusta normalises a code and pads it with PadL. FormatMaskText uses isPlace both to
 * count a picture's places and to fill them.
 */
#include "platform/host/text_utils.h"

namespace host {

namespace {

bool isPlace(QChar c) {
    return QStringLiteral("90#AaNnXxCc").contains(c);
}

} // namespace

bool EmptyString(const QString& text) {
    return text.trimmed().isEmpty();
}

QString AllTrim(const QString& text) {
    return text.trimmed();
}

QString RTrim(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

QString PadL(const QString& text, int width, QChar fill) {
    return text.size() >= width ? text : QString(width - text.size(), fill) + text;
}

QString Ajusta(const QString& code, int width) {
    QString c = code.trimmed();
    if (c.isEmpty())
        return c;
    // Only zeros beyond width go: "0001" with width 3 becomes "001"; "05" with width 4 is padded
    // to "0005"; "12345" with width 4 has no leading zero and is returned whole.
    while (c.size() > width && c.startsWith(QLatin1Char('0')))
        c.remove(0, 1);
    return PadL(c, width, QLatin1Char('0'));
}

QString Ajusta(qint64 number, int width) {
    return Ajusta(QString::number(number), width);
}

QString Ajusta_Inscricao(const QString& id) {
    QString out;
    out.reserve(id.size());
    for (QChar c : id)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c.toUpper();
    return out;
}

QString FormatMaskText(const QString& picture, const QString& raw) {
    const auto places = std::count_if(picture.begin(), picture.end(), isPlace);
    if (places == 0 || raw.size() != places)
        return raw;
    QString out;
    qsizetype next = 0;
    for (QChar c : picture)
        out += isPlace(c) ? raw.at(next++) : c;
    return out;
}

} // namespace host
