#pragma once

// The shell of a secondary screen: a modal dialog with the system's name and caption, and a
// closing row of buttons. Each screen grows its controls on top of it.

#include <QDialog>

class QDialogButtonBox;

class TScreenShell : public QDialog {
    Q_OBJECT
public:
    TScreenShell(const QString& objectName, const QString& caption, QWidget* parent);

protected:
    QDialogButtonBox* buttons() const { return buttons_; }

private:
    QDialogButtonBox* buttons_;
};
