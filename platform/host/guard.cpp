#include "platform/host/guard.h"

#include "platform/host/dialogs.h"

#include <QApplication>

namespace host {

namespace {

int depth = 0; // guards nest when a slot opens a modal dialog whose own slots are guarded

struct Depth {
    Depth() { ++depth; }
    ~Depth() { --depth; }
};

// What an ended action leaves behind must not outlive it: a progress window nobody will hide and,
// once the outermost action is over, a busy cursor.
void tidyAfterFailure() {
    if (ProgressActive())
        DeactiveShowAvi();
    if (depth == 1)
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void report(const QString& text) {
    try {
        dialogs().showError(text);
    } catch (...) {
        qCritical("%s", qPrintable(text)); // the error window itself failed: keep the message
    }
}

} // namespace

bool guard(const std::function<void()>& action) {
    Depth level;
    try {
        action();
        return true;
    } catch (const EAbort&) {
        tidyAfterFailure();
    } catch (const std::exception& e) {
        tidyAfterFailure();
        const QString text = QString::fromUtf8(e.what());
        report(text.isEmpty() ? QStringLiteral("Erro inesperado.") : text);
    } catch (...) {
        tidyAfterFailure();
        report(QStringLiteral("Erro inesperado."));
    }
    return false;
}

} // namespace host
