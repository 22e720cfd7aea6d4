// A form's window on Qt: its events go to the form core, and it shows the form's retained drawing.
#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include "platform/native/window.h"
#include "platform/qt/convert.h"
#include "platform/qt/keys.h"
#include "platform/qt/widgets.h"
#include "platform/qt/x11desktop.h"
#include "platform/user32.h"

namespace platform::qt {

namespace {

Qt::WindowFlags FlagsFor(const FormDesign& d) {
    if (d.BorderStyle == vbBSNone) {
        const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        return d.ShowInTaskbar ? flags : flags | Qt::Tool;
    }
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (d.MinButton) flags |= Qt::WindowMinimizeButtonHint;
    if (d.MaxButton) flags |= Qt::WindowMaximizeButtonHint;
    return d.ShowInTaskbar ? flags : flags | Qt::Tool;
}

QCursor CursorFrom(const PointerImage& image) {
    QImage pixels(image.Width, image.Height, QImage::Format_ARGB32);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const Colour c = image.Pixels[std::size_t(y * image.Width + x)];
            pixels.setPixel(x, y, c == TransparentPixel ? 0 : ToQColor(c).rgb());
        }
    return QCursor(QPixmap::fromImage(pixels), 0, 0);
}

class FormWindow : public QWidget, public native::Window {
public:
    explicit FormWindow(const native::WindowParts& parts)
        : QWidget(nullptr, FlagsFor(parts.design)), design(parts.design), events(parts.events), drawing(parts.drawing),
          drawn(parts.drawn) {
        const Rect client = parts.client;
        setObjectName(QString::fromStdString(design.Name));
        setWindowTitle(QString::fromStdString(design.Caption));
        setMouseTracking(true);
        setFont(ToQFont(design.Font));
        SetColours(*this, design.BackColor, std::nullopt);
        if (design.MousePointer == vbCustom) setCursor(CursorFrom(design.MouseIcon));
        if (design.Icon.Large) {
            QIcon icon;
            icon.addPixmap(QPixmap(design.Icon.Large));
            if (design.Icon.Small) icon.addPixmap(QPixmap(design.Icon.Small));
            setWindowIcon(icon);
        }
        move(client.x, client.y);
        Resize({client.w, client.h});
    }

    std::uintptr_t Id() const override { return winId(); }

    Rect Outer() const override {
        const QRect r = geometry().marginsAdded(Frame());
        return {r.x(), r.y(), r.width(), r.height()};
    }

    void Place(const Rect& outer) override {
        // Placement is of the outer frame; the drawing area is what the frame leaves.
        const QMargins frame = Frame();
        // The toolkit places the frame where it knows it; before, the window itself goes inside the frame to be.
        const QPoint inside = frameGeometry() != geometry() ? QPoint() : QPoint(frame.left(), frame.top());
        move(QPoint(outer.x, outer.y) + inside);
        Resize(QSize(outer.w - frame.left() - frame.right(), outer.h - frame.top() - frame.bottom()));
    }

    void SetPos(int x, int y, int cx, int cy, bool moves, bool sizes) override {
        if (moves) move(x, y);
        if (sizes) resize(cx, cy);
    }

    native::Size Client() const override { return {width(), height()}; }
    uint32_t BackColour() const override { return ToColour(palette().color(QPalette::Window)); }

    void Prepare() override {
        // The window exists before Load, and the manager has told its frame, so that its outer size
        // is whole when Load places it.
        winId();
        if (design.BorderStyle == vbBSNone) return;
        if (!design.MinButton && !design.MaxButton) x11::CloseBoxOnly(winId());
        const x11::FrameWidths frame = x11::LearnFrame(winId());
        frameToBe = {frame.left, frame.top, frame.right, frame.bottom};
    }

    void Show(std::span<native::Child* const> tabOrder) override {
        QWidget* previous = nullptr;
        for (native::Child* child : tabOrder) {
            QWidget* w = WidgetOf(*child);
            if (!(w->focusPolicy() & Qt::TabFocus)) continue;
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
        show();
        activateWindow();
    }

    void Hide() override { hide(); }
    bool Visible() const override { return isVisible(); }
    void Refresh() override { repaint(); }

    int State() const override {
        const Qt::WindowStates s = windowState();
        return s & Qt::WindowMinimized ? vbMinimized : s & Qt::WindowMaximized ? vbMaximized : vbNormal;
    }
    void State(int s) override {
        setWindowState(s == vbMinimized ? Qt::WindowMinimized : s == vbMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    }

    void StayOnTop() override {
        // A hidden window keeps the wish until it is shown, which asks again: the toolkit would make
        // it anew, under another id, if its native window changed flags while hidden.
        overrideWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
        if (QWindow* window = windowHandle(); window && isVisible()) window->setFlag(Qt::WindowStaysOnTopHint);
        raise();
        activateWindow();
    }

    // What was drawn in a handler shows once the handler has returned, in one piece.
    void PresentSoon() override { update(); }

    void WatchKeys(QWidget& control) {
        if (design.KeyPreview) control.installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!drawn || drawing.Width() == 0 || drawing.Height() == 0) return QWidget::paintEvent(event);
        QPainter(this).drawImage(0, 0, View(drawing.Pixels()));
    }

    void resizeEvent(QResizeEvent* event) override {
        events.Resized({width(), height()});
        QWidget::resizeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override { Key(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { Key(*event); }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPointF p = event->position();
        events.MouseUp(ButtonCode(event->button()), ShiftState(event->modifiers()), p.x(), p.y());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF p = event->position();
        events.MouseMove(ButtonState(event->buttons()), ShiftState(event->modifiers()), p.x(), p.y());
    }

    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        events.CloseAsked();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Key preview: the form sees its controls' keys before they do.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched != this)
            Key(static_cast<QKeyEvent&>(*event));
        return false;
    }

private:
    // The toolkit knows the frame once the window is shown; before that, the manager's word.
    QMargins Frame() const {
        const QRect outer = frameGeometry(), inner = geometry();
        const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        return known.isNull() ? frameToBe : known;
    }

    void Resize(QSize client) {
        if (design.BorderStyle == vbSizable) resize(client);
        else setFixedSize(client);
    }

    void Key(QKeyEvent& key) {
        const int code = KeyCode(key.key()), shift = ShiftState(key.modifiers());
        if (key.type() == QEvent::KeyPress) return events.Key(true, code, shift);
        // X11 repeats a held key as press and release pairs; only a real release counts.
        if (!key.isAutoRepeat()) events.Key(false, code, shift);
    }

    const FormDesign& design;
    native::WindowEvents& events;
    RetainedDrawing& drawing;
    const bool& drawn;
    QMargins frameToBe;   // what the window manager said it will put around the window
};

}  // namespace

// Key preview reaches the form through its window's filter on each control.
void WatchKeys(native::Window& form, QWidget& control) { static_cast<FormWindow&>(form).WatchKeys(control); }

QWidget& WidgetOf(native::Window& form) { return static_cast<FormWindow&>(form); }

}  // namespace platform::qt

namespace platform::native {
std::unique_ptr<Window> MakeWindow(const WindowParts& parts) {
    return std::make_unique<qt::FormWindow>(parts);
}
}  // namespace platform::native
