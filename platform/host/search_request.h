#pragma once

// What a search or pick list shows, as plain texts, so that the window and the scripted double
// see the same thing whatever the rows came from.

#include <QString>
#include <QStringList>
#include <QVector>

namespace host {

struct SearchRequest {
    QString title;
    // Shown instead of the list when there is nothing to pick.
    QString emptyMessage;
    QStringList headers;
    // The display texts of each row, one per header.
    QVector<QStringList> rows;
    // Several rows may be marked (pick lists); otherwise one row is chosen.
    bool multiSelect = false;
    // Rows marked when the list opens (multiSelect only).
    QVector<int> marked;
    // Already in the search box when the window opens.
    QString typed;
};

struct SearchAnswer {
    bool picked = false;
    // The chosen row, or with multiSelect the marked rows in list order.
    QVector<int> rows;

    static SearchAnswer cancel() { return {}; }
    static SearchAnswer pick(int row) { return {true, {row}}; }
    static SearchAnswer pickMany(QVector<int> rows) { return {true, std::move(rows)}; }
};

} // namespace host
