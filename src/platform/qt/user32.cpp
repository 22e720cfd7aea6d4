#include "platform/user32.h"

#include <QWidget>
#include <QWindow>

#include "platform/qt/x11desktop.h"

namespace platform {

bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    QWidget* w = QWidget::find(WId(hWnd));
    if (!w || !w->isWindow()) return false;
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    if (!(flags & SWP_NOSIZE)) w->resize(cx, cy);
    if (insertAfter == HWND_TOPMOST) {
        // A hidden window keeps the wish until it is shown, which asks again: the toolkit would make
        // it anew, under another id, if its native window changed flags while hidden, and a grab
        // needs a viewable window.
        w->overrideWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
        const bool shown = w->isVisible();
        if (QWindow* window = w->windowHandle(); window && shown) window->setFlag(Qt::WindowStaysOnTopHint);
        w->raise();
        w->activateWindow();
        if (shown) {
            w->grabKeyboard();
            w->grabMouse();
        }
        x11::KeepAbove(w->winId());
    }
    return true;
}

}  // namespace platform

#include <QCursor>

#include "platform/internal.h"

namespace platform {

int GetCursorPos(POINTAPI& point) {
    internal::StartToolkit();
    const QPoint p = QCursor::pos();
    point = {p.x(), p.y()};
    return 1;
}

}  // namespace platform
