/*
 * Answers pointer position queries from Qt's global cursor position.
 */
#include "platform/user32.h"

#include <QCursor>

#include "platform/internal.h"

namespace platform {

int GetCursorPos(POINTAPI& point) {
    // QCursor needs the toolkit running first.
    internal::StartToolkit();
    const QPoint p = QCursor::pos();
    point = {p.x(), p.y()};
    return 1;
}

}  // namespace platform
