#pragma once

// Pictures of the host's tree codes: a product code such as "01.02.003.0004" is a path in the
// product tree, one group of places per level.

#include <QString>
#include <QVector>

namespace host {

inline const QString kPictProduto = QStringLiteral("PRODUTO");

class TDBPicture {
public:
    explicit TDBPicture(const QString& picture = QString());

    const QString& Picture() const { return picture_; }
    // The number of levels of the tree.
    int GetTtNiveis() const { return int(widths_.size()); }
    // How many whole levels the code fills (typed bare or with the picture's separators).
    int Nivel(const QString& code) const;
    // The code laid into the picture; a code that fills no exact number of levels is left as is.
    QString Formata(const QString& code) const;

private:
    QString picture_;
    QVector<int> widths_;
};

// The picture configured in the host for a kind of code (kPictProduto...); empty when none is.
QString DBPict(const QString& kind);
TDBPicture DBPictObj(const QString& kind);

} // namespace host
