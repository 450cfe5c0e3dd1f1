/*
 * Splits a tree-code picture into the widths of its levels, then uses them to count how many
 * levels a code fills and to lay the code into the picture.
 */
#include "platform/host/pictures.h"

#include "platform/host/context.h"
#include "platform/host/text_utils.h"

namespace host {

TDBPicture::TDBPicture(const QString& picture) : picture_(picture) {
    int width = 0;
    // Each run of letters, digits or '#' is one level: "99.99.999" gives widths 2, 2 and 3.
    for (QChar c : picture) {
        if (c.isLetterOrNumber() || c == QLatin1Char('#')) {
            ++width;
        } else if (width > 0) {
            widths_ << width;
            width = 0;
        }
    }
    if (width > 0)
        widths_ << width;
}

int TDBPicture::Nivel(const QString& code) const {
    const qsizetype places = Ajusta_Inscricao(code).size();
    int level = 0;
    qsizetype filled = 0;
    for (int w : widths_) {
        filled += w;
        // Only whole levels count: with widths 2, 2, 3, a 5-place code stops at 7 > 5 and gives 2.
        if (filled > places)
            break;
        ++level;
    }
    return level;
}

QString TDBPicture::Formata(const QString& code) const {
    const QString raw = Ajusta_Inscricao(code);
    const int level = Nivel(raw);
    if (level == 0)
        return code;
    // The picture cut after the code's last level, separators between levels only.
    int placesWanted = 0;
    for (int i = 0; i < level; ++i)
        placesWanted += widths_.at(i);
    // A code that falls between levels (5 places against 4) is returned unchanged.
    if (placesWanted != raw.size())
        return code;
    QString cut;
    int places = 0;
    for (QChar c : picture_) {
        if (places == placesWanted)
            break;
        cut += c;
        if (c.isLetterOrNumber() || c == QLatin1Char('#'))
            ++places;
    }
    return FormatMaskText(cut, raw);
}

QString DBPict(const QString& kind) {
    return context().pictures.value(kind.trimmed().toUpper());
}

TDBPicture DBPictObj(const QString& kind) {
    return TDBPicture(DBPict(kind));
}

} // namespace host
