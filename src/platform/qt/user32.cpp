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
        if (QWindow* window = w->windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint);
        w->raise();
        w->activateWindow();
        if (w->isVisible()) {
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
