#pragma once

// The incoming-invoice entry screen: an MDI child of the host's main window. This is the frame the
// records, loading and edit modes hang in; it is created once and reused by its creator.

#include <QWidget>

class TfrmLancNFEntrada : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLancNFEntrada(QWidget* parent = nullptr);
    ~TfrmLancNFEntrada() override;

    // The invoice list has been opened by a filter (its data source is enabled).
    bool isListOpen() const { return listOpen_; }
    // Set by the filter screen's "include" button: start a new invoice as soon as the list opens.
    bool insertOnStart() const { return insertOnStart_; }
    void setInsertOnStart(bool on) { insertOnStart_ = on; }

    // The branch typed in the branch box (medCdFilial).
    QString branchCode() const;

    // Loads the branch parameters unless they are already those of branch.
    void GetParamDFE(const QString& branch);
    void sbtIncluirClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();

    bool listOpen_ = false;
    bool insertOnStart_ = false;
};
