#pragma once

#include <QString>

namespace host {

// A dialog text may carry its window title before a bar ("Notas Fiscais|Não há notas..."); only
// the first bar splits, so a message may still hold bars of its own.
struct TitledText {
    QString title;
    QString message;
};

inline TitledText splitTitle(const QString& text, const QString& defaultTitle) {
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {defaultTitle, text};
    return {text.left(bar), text.mid(bar + 1)};
}

} // namespace host
