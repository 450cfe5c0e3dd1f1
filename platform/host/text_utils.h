#pragma once

// The host's text routines, with the names the screens call them by.

#include <QString>

namespace host {

// True when text holds nothing but blanks.
bool EmptyString(const QString& text);
QString AllTrim(const QString& text);
QString RTrim(const QString& text);
// Left-pads text with fill up to width; a longer text is returned whole, never cut.
QString PadL(const QString& text, int width, QChar fill = QLatin1Char(' '));

// Normalises a typed code to width characters with leading zeros, so that "1", "01" and "0001"
// name the same branch. Extra leading zeros go; a code that still does not fit is returned as
// typed rather than cut (a cut code could name another record). Blank stays empty.
QString Ajusta(const QString& code, int width);
QString Ajusta(qint64 number, int width);

// A tax identifier as stored: letters and digits only (upper case), whatever mask it was typed in.
QString Ajusta_Inscricao(const QString& id);

// Lays raw text into a picture such as "99.999.999/9999-99": each of 9 0 # A a N n X x C c takes
// the next character, anything else is a literal. Text whose length does not match the picture's
// places (or an empty picture) is returned unchanged, so nothing typed is ever hidden.
QString FormatMaskText(const QString& picture, const QString& raw);

template <typename T> T iif(bool condition, const T& whenTrue, const T& whenFalse) {
    return condition ? whenTrue : whenFalse;
}

inline QString iif(bool condition, const char* whenTrue, const char* whenFalse) {
    return QString::fromUtf8(condition ? whenTrue : whenFalse);
}

} // namespace host
