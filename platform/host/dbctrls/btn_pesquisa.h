#pragma once

// TBtnPesquisa: the search button beside a code field. A click lets the screen prepare the lookup
// (BeforePesq, which may call the search off), shows the search over the lookup's data source and,
// when a record was chosen, lets the screen take it (AfterPesq). All of it runs in the guard.

#include <QToolButton>
#include <functional>

namespace host {

class TDataSource;

class TBtnPesquisa : public QToolButton {
public:
    explicit TBtnPesquisa(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source) { source_ = source; }
    // "Title|Empty-list message" of the search window.
    QString Caption;
    // The columns shown (";"-separated field names); empty: the visible fields.
    QString Fields;

    std::function<void(TBtnPesquisa& sender, bool& search)> BeforePesq;
    std::function<void(TBtnPesquisa& sender)> AfterPesq;

    // What a click does; true when a record was chosen and taken.
    bool Execute();

private:
    TDataSource* source_ = nullptr;
};

} // namespace host
