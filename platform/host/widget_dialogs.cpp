/*
 * Shows the Dialogs interface's messages, questions and pickers as Qt widgets. Each method first
 * checks hasWindows and, without a QApplication, logs the text or returns the refusing answer.
 * Otherwise it builds a box parented by dialogParent, sets its icon and title through a Look and
 * splitTitle, and runs it with runModal. The progress window is created by showProgress and
 * shared: dialogParent never makes it a parent, and runBusy keeps it painting while work runs on
 * another thread.
 */
#include "platform/host/widget_dialogs.h"

#include "platform/host/business/credentials_dialog.h"
#include "platform/host/progress_window.h"
#include "platform/host/search_dialog.h"
#include "platform/host/titled_text.h"
#include "platform/host/widget_utils.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>

namespace host {

namespace {

// A process without a QApplication (a tool, the server) has no window to show: the text goes to
// the log and every question gets its refusal, so nothing is done on an answer nobody gave.
bool hasWindows() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* dialogParent(const QWidget* progress) {
    // The modal widget on top is preferred, then the active window; when either is the progress
    // window, null is returned and the box becomes top-level.
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == progress)
        w = QApplication::activeWindow();
    return w == progress ? nullptr : w;
}

struct Look {
    QMessageBox::Icon icon;
    QString title;
};

Look alertLook(int dialogType) {
    // Types 1 to 4 pick warning, question, confirmation and error; any other number, 0 included,
    // gets the information look.
    switch (dialogType) {
    case 1:
        return {QMessageBox::Warning, QStringLiteral("Atenção")};
    case 2:
        return {QMessageBox::Question, QStringLiteral("Atenção")};
    case 3:
        return {QMessageBox::Question, QStringLiteral("Confirmação")};
    case 4:
        return {QMessageBox::Critical, QStringLiteral("Erro")};
    default:
        return {QMessageBox::Information, QStringLiteral("Informação")};
    }
}

Look dlgLook(MsgDlgType type) {
    switch (type) {
    case MsgDlgType::Warning:
        return {QMessageBox::Warning, QStringLiteral("Atenção")};
    case MsgDlgType::Error:
        return {QMessageBox::Critical, QStringLiteral("Erro")};
    case MsgDlgType::Information:
        return {QMessageBox::Information, QStringLiteral("Informação")};
    case MsgDlgType::Confirmation:
        return {QMessageBox::Question, QStringLiteral("Confirmação")};
    case MsgDlgType::Custom:
        break;
    }
    // Custom, and any value outside the enum, gets a box with no icon titled "Mensagem".
    return {QMessageBox::NoIcon, QStringLiteral("Mensagem")};
}

// Runs a modal box and gives the keyboard back to the window that had it: without a window
// manager (a kiosk session) nothing else activates it again, and the clerk's Tab would go nowhere.
int runModal(QDialog& box) {
    // A message box sizes itself to its layout when shown: a strut in the layout keeps its
    // caption whole in the title bar.
    if (auto* message = qobject_cast<QMessageBox*>(&box)) {
        // The spacer spans every column of a new last row, so its width sets the box's minimum
        // width without adding height.
        if (auto* grid = qobject_cast<QGridLayout*>(message->layout()))
            grid->addItem(
                new QSpacerItem(CaptionWidth(message), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        FitToCaption(&box);
    }
    // Held as a QPointer because that window may be destroyed while the box runs; it then reads
    // null and nothing is activated.
    const QPointer<QWidget> before = QApplication::activeWindow();
    const int result = box.exec();
    if (before)
        before->activateWindow();
    return result;
}

void prepare(QMessageBox& box, const Look& look, const QString& text) {
    const TitledText t = splitTitle(text, look.title);
    box.setIcon(look.icon);
    box.setWindowTitle(t.title);
    box.setText(t.message);
}

// Counts down on the default button and presses it when the time is up.
void autoAnswer(QMessageBox& box, QPushButton* button, int seconds) {
    const QString caption = button->text();
    auto* timer = new QTimer(&box);
    // The count is shared through a pointer because each lambda holds its own copy of its
    // captures. With 5 seconds the button reads "OK (5)", then 4 to 1 on each tick, and the fifth
    // tick clicks it. The timer is parented to the box and goes with it.
    auto left = std::make_shared<int>(seconds);
    auto label = [=] { button->setText(QStringLiteral("%1 (%2)").arg(caption).arg(*left)); };
    label();
    QObject::connect(timer, &QTimer::timeout, &box, [=] {
        if (--*left <= 0) {
            timer->stop();
            button->click();
        } else {
            label();
        }
    });
    timer->start(1000);
}

} // namespace

WidgetDialogs::WidgetDialogs() = default;
WidgetDialogs::~WidgetDialogs() = default;

void WidgetDialogs::showError(const QString& text) {
    if (!hasWindows()) {
        qCritical("%s", qPrintable(text));
        return;
    }
    QMessageBox box(dialogParent(progress_.data()));
    prepare(box, {QMessageBox::Critical, QStringLiteral("Erro")}, text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runModal(box);
}

void WidgetDialogs::showDetailError(const QString& text, const QString& detail) {
    if (!hasWindows()) {
        qCritical("%s\n%s", qPrintable(text), qPrintable(detail));
        return;
    }
    QMessageBox box(dialogParent(progress_.data()));
    prepare(box, {QMessageBox::Critical, QStringLiteral("Erro")}, text);
    box.setDetailedText(detail);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runModal(box);
}

// arg1 names the default button (1 = first); arg2, when positive, is a count of seconds after
// which the default button answers by itself (the connection dialog retries unattended).
int WidgetDialogs::msgAlertEx(const QString& text, int dialogType, const QStringList& captions,
                              int arg1, int arg2, int /*arg3*/) {
    // The refusal is 10 plus the last button's index: 12 with three captions, 10 with none, where
    // the single "OK" button is both the first and the last.
    const int refusal = 10 + int(std::max<qsizetype>(captions.size(), 1)) - 1;
    if (!hasWindows()) {
        qWarning("%s", qPrintable(text));
        return refusal;
    }
    QMessageBox box(dialogParent(progress_.data()));
    prepare(box, alertLook(dialogType), text);
    QList<QPushButton*> buttons;
    for (const QString& caption : captions.isEmpty() ? QStringList{QStringLiteral("OK")} : captions)
        buttons << box.addButton(caption, QMessageBox::ActionRole);
    // An arg1 out of range, such as 0 or a number above the caption count, falls back to the first
    // button.
    QPushButton* preferred = buttons.value(arg1 - 1, buttons.first());
    box.setDefaultButton(preferred);
    // Escape presses the last button, which gives the same answer as refusal.
    box.setEscapeButton(buttons.last());
    if (arg2 > 0)
        autoAnswer(box, preferred, arg2);
    runModal(box);
    const int index = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    // A box closed without a button being clicked answers the refusal.
    return index < 0 ? refusal : 10 + index;
}

int WidgetDialogs::messageDlg(const QString& text, MsgDlgType type, int buttons) {
    struct Choice {
        int flag;
        const char* caption;
        int result;
    };
    static const Choice choices[] = {
        {mbYes, "Sim", mrYes},
        {mbNo, "Não", mrNo},
        {mbOK, "OK", mrOk},
        {mbCancel, "Cancelar", mrCancel},
        {mbAbort, "Abortar", mrAbort},
        {mbRetry, "Repetir", mrRetry},
        {mbIgnore, "Ignorar", mrIgnore},
    };
    // Zero buttons means a box with OK alone.
    if (buttons == 0)
        buttons = mbOK;
    // Closing the box answers the mildest refusal on offer.
    int escape = (buttons & mbCancel) ? mrCancel
                 : (buttons & mbNo)   ? mrNo
                 : (buttons & mbOK)   ? mrOk
                                      : mrCancel;
    // Without windows the escape answer is returned, so mbYes|mbNo answers mrNo.
    if (!hasWindows()) {
        qWarning("%s", qPrintable(text));
        return escape;
    }
    QMessageBox box(dialogParent(progress_.data()));
    prepare(box, dlgLook(type), text);
    QList<QPair<QPushButton*, int>> added;
    // Buttons are added in the table's order, not the caller's, and the first one added becomes
    // the default: with mbYes|mbNo, "Sim" is the default and "Não" answers Escape.
    for (const Choice& c : choices) {
        if (!(buttons & c.flag))
            continue;
        QPushButton* b = box.addButton(QString::fromUtf8(c.caption), QMessageBox::ActionRole);
        added.append({b, c.result});
        if (c.result == escape)
            box.setEscapeButton(b);
    }
    box.setDefaultButton(added.first().first);
    runModal(box);
    for (const auto& [button, result] : added)
        if (box.clickedButton() == button)
            return result;
    return escape;
}

void WidgetDialogs::showProgress(QWidget* owner, int animation, const QString& text) {
    if (!hasWindows())
        return;
    // Made once and without a parent, then reused; if it is deleted elsewhere the QPointer reads
    // null and a new one is made.
    if (!progress_)
        progress_ = new ProgressWindow;
    progress_->display(owner, animation, text);
}

void WidgetDialogs::hideProgress() {
    if (progress_)
        progress_->hide();
}

void WidgetDialogs::runBusy(const std::function<void()>& work) {
    // With no progress window on screen the work runs here. Otherwise it runs on another thread
    // while this one repaints the progress window every 40 ms.
    if (!progress_ || !progress_->isVisible()) {
        work();
        return;
    }
    using namespace std::chrono_literals;
    auto done = std::async(std::launch::async, work);
    while (done.wait_for(40ms) != std::future_status::ready)
        progress_->repaintNow();
    // get rethrows any exception from the work here, on the calling thread.
    done.get();
}

QString WidgetDialogs::readBarCode(const QString& prompt) {
    if (!hasWindows())
        return QString();
    const TitledText t = splitTitle(prompt, QStringLiteral("Código de Barras"));
    // A cancelled input dialog gives an empty string, the same as an empty read.
    return QInputDialog::getText(dialogParent(progress_.data()), t.title, t.message).trimmed();
}

QString WidgetDialogs::saveFileName(const QString& title, const QString& suggested,
                                    const QString& filter) {
    if (!hasWindows())
        return QString();
    return QFileDialog::getSaveFileName(dialogParent(progress_.data()), title, suggested, filter);
}

SearchAnswer WidgetDialogs::search(const SearchRequest& request) {
    if (!hasWindows())
        return SearchAnswer::cancel();
    // An empty row list opens no search window: it shows the request's empty-list message under
    // its title and answers as cancelled.
    if (request.rows.isEmpty()) {
        QMessageBox box(dialogParent(progress_.data()));
        prepare(box, {QMessageBox::Information, request.title}, request.emptyMessage);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        runModal(box);
        return SearchAnswer::cancel();
    }
    SearchDialog dialog(request, dialogParent(progress_.data()));
    runModal(dialog);
    return dialog.answer();
}

std::optional<Credentials> WidgetDialogs::askCredentials(const QString& title,
                                                         const QString& prompt) {
    if (!hasWindows())
        return std::nullopt;
    CredentialsDialog dialog(title, prompt, dialogParent(progress_.data()));
    // Anything but acceptance, closing the window included, gives no credentials.
    if (runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.credentials();
}

} // namespace host
