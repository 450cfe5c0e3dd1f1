#include "apps/nfe-host/screen_places.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStandardPaths>

namespace {

const char* const kRestored = "nfePlaceRestored";

// The settings key of a screen the host keeps the place of, or empty for any other widget: the
// MDI sub-windows hold the screens by their object names, and the screens that open on their
// own are dialogs named like them ("frm..."). Message boxes and the progress window are not
// screens a clerk arranges.
QString keyOf(const QWidget& w) {
    QString name;
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(&w))
        name = sub->widget() ? sub->widget()->objectName() : QString();
    else if (w.isWindow() && qobject_cast<const QDialog*>(&w) &&
             w.objectName().startsWith(QLatin1String("frm")))
        name = w.objectName();
    return name.isEmpty() ? QString() : QStringLiteral("screens/%1").arg(name);
}

} // namespace

ScreenPlaces::ScreenPlaces(QMainWindow& main, const QString& file)
    : QObject(&main), main_(main), settings_(file, QSettings::IniFormat) {
    // A maximized window is maximized again rather than restored: restoring puts it below a
    // title bar it may not have, and the screen may have changed size since.
    const bool maximized = settings_.value(QStringLiteral("main/maximized"), true).toBool();
    if (maximized ||
        !main_.restoreGeometry(settings_.value(QStringLiteral("main/geometry")).toByteArray())) {
        // The first run takes the whole screen, whatever its size; the size set first is what
        // the window keeps where no window manager maximizes it.
        if (const QScreen* screen = main_.screen())
            main_.resize(screen->availableGeometry().size());
        main_.setWindowState(main_.windowState() | Qt::WindowMaximized);
    }
    qApp->installEventFilter(this);
}

QString ScreenPlaces::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/nfe-host.ini");
}

void ScreenPlaces::keepMainWindow() {
    settings_.setValue(QStringLiteral("main/maximized"), main_.isMaximized());
    settings_.setValue(QStringLiteral("main/geometry"), main_.saveGeometry());
    settings_.sync();
}

bool ScreenPlaces::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto& w = static_cast<QWidget&>(*watched);
    const QString key = keyOf(w);
    if (key.isEmpty())
        return false;
    if (type == QEvent::Show && !w.property(kRestored).toBool()) {
        // Only the first showing: later ones come back from where the clerk has just put it.
        w.setProperty(kRestored, true);
        restore(w, key);
    } else if (type == QEvent::Hide && w.property(kRestored).toBool()) {
        keep(w, key);
    }
    return false;
}

void ScreenPlaces::restore(QWidget& frame, const QString& key) {
    const QVariant saved = settings_.value(key + QStringLiteral("/geometry"));
    auto* sub = qobject_cast<QMdiSubWindow*>(&frame);
    if (!sub) {
        frame.restoreGeometry(saved.toByteArray()); // nothing saved: the screen's own place
        return;
    }
    if (settings_.value(key + QStringLiteral("/maximized")).toBool()) {
        sub->setWindowState(sub->windowState() | Qt::WindowMaximized);
        return;
    }
    // A place outside the area (a smaller window than last time) would lose the screen.
    const QRect place = saved.toRect();
    const QWidget* area = sub->mdiArea() ? sub->mdiArea()->viewport() : nullptr;
    if (place.isValid() && (!area || area->rect().intersects(place)))
        sub->setGeometry(place);
}

void ScreenPlaces::keep(const QWidget& frame, const QString& key) {
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(&frame)) {
        if (sub->isMinimized())
            return; // an icon at the bottom of the area is no place to open in
        settings_.setValue(key + QStringLiteral("/maximized"), sub->isMaximized());
        if (!sub->isMaximized())
            settings_.setValue(key + QStringLiteral("/geometry"), sub->geometry());
        return;
    }
    settings_.setValue(key + QStringLiteral("/geometry"), frame.saveGeometry());
}
