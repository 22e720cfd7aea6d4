#include "platform/forms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <qdrawutil.h>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/error.h"
#include "platform/internal.h"
#include "platform/retained.h"
#include "platform/user32.h"
#include "platform/qt/session.h"
#include "platform/qt/x11desktop.h"
#include "platform/qt/xcbpresent.h"
#include "platform/wayland/saverwindow.h"

namespace platform {

struct Native {
    QPointer<QWidget> widget;
};

namespace {

QColor ToQColor(Colour c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

int ToPixels(double units, double unitsPerPixel) { return int(std::nearbyint(units / unitsPerPixel)); }

QFont ToQFont(const StdFont& font) {
    QFont q(QString::fromStdString(font.Name));
    q.setPointSizeF(font.Size);
    q.setWeight(QFont::Weight(font.Weight));
    return q;
}

int ShiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? vbShiftMask : 0) | (modifiers & Qt::ControlModifier ? vbCtrlMask : 0) |
           (modifiers & Qt::AltModifier ? vbAltMask : 0);
}

int ButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return vbLeftButton;
    case Qt::RightButton: return vbRightButton;
    case Qt::MiddleButton: return vbMiddleButton;
    default: return 0;
    }
}

// The classic desktop's virtual-key codes for the keys a handler may look at; 0 for the rest.
int KeyCode(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

Qt::WindowFlags FlagsFor(const FormDesign& d) {
    if (d.BorderStyle == vbBSNone) {
        // Without a window manager's frame or a taskbar entry, X11 lets the window bypass the manager.
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        return d.ShowInTaskbar ? flags : flags | Qt::X11BypassWindowManagerHint;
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

// Scale modes 1 and 3: twips and pixels.
int CheckedScale(int mode) {
    if (mode != vbTwips && mode != vbPixels) throw Error("invalid ScaleMode " + std::to_string(mode));
    return mode;
}
// Pixels need no screen: drawing code asks for them per row and per disc.
double UnitsPerPixelX(int mode) { return mode == vbTwips ? Screen::TwipsPerPixelX() : 1.0; }
double UnitsPerPixelY(int mode) { return mode == vbTwips ? Screen::TwipsPerPixelY() : 1.0; }

COLORREF ToColour(const QColor& c) { return COLORREF(c.red() | c.green() << 8 | c.blue() << 16); }

// A surface seen as an image, without a copy.
QImage View(const Surface& s) {
    return QImage(reinterpret_cast<const uchar*>(s.Row(0)), s.Width(), s.Height(), qsizetype(s.Width()) * 4,
                  QImage::Format_RGB32);
}

void SetColours(QWidget& widget, std::optional<Colour> back, std::optional<Colour> fore) {
    QPalette palette = widget.palette();
    if (back) {
        palette.setColor(QPalette::Window, ToQColor(*back));
        widget.setAutoFillBackground(true);
    }
    if (fore) palette.setColor(QPalette::WindowText, ToQColor(*fore));
    widget.setPalette(palette);
}

}  // namespace

// The native window of a form: its events go to the form's handlers, and it shows the form's
// retained drawing.
class FormWindow : public QWidget, public xcb::PresentsBeforeWait {
public:
    explicit FormWindow(Form& form) : QWidget(nullptr, FlagsFor(form.design)), form(form) {}

    RetainedDrawing drawing;
    bool drawn = false;   // whether the form ever drew; until then the window shows its background
    QMargins frameToBe;   // what the window manager said it will put around the window

    // The toolkit knows the frame once the window is shown; before that, the manager's word.
    QMargins Frame() const {
        const QRect outer = frameGeometry(), inner = geometry();
        const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        return known.isNull() ? frameToBe : known;
    }
    bool FrameKnownToToolkit() const { return frameGeometry() != geometry(); }

    RetainedDrawing& Canvas() {
        drawn = true;
        drawing.Resize(width(), height());
        return drawing;
    }

    // A drawing without controls on X11 is shown by the server's own fills of what changed: Qt would
    // repaint the whole window from a backing store, and any region path through it costs more.
    void PresentNatively() {
        if (testAttribute(Qt::WA_WState_Created)) return;
        if (session::OnWayland() && form.design.BorderStyle == vbBSNone && !form.design.ShowInTaskbar) return OnOwnSurfaces();
        if (!xcb::Available()) return;
        native = true;
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }

    // A borderless form without a taskbar entry on Wayland is the saver's: the toolkit's window could
    // neither stay above the desktop's panels nor keep the keys, so it is never shown, and the form
    // lives on surfaces of the platform's own, over every output.
    void OnOwnSurfaces() {
        auto ux = [this] { return float(form.UnitsPerPixelX()); };
        auto uy = [this] { return float(form.UnitsPerPixelY()); };
        surfaces = wayland::SaverWindow::Open({
            .keyUp = [this] { internal::Dispatch([&] { form.Form_KeyUp(0, 0); }); },
            .mouseUp = [this] { internal::Dispatch([&] { form.Form_MouseUp(vbLeftButton, 0, 0, 0); }); },
            .mouseMove = [this, ux, uy](int x, int y) {
                internal::Dispatch([&] { form.Form_MouseMove(0, 0, float(x) * ux(), float(y) * uy()); });
            },
            .resized = [this](int, int) { drawing.Invalidate(); },
        });
        native = surfaces != nullptr;
    }
    bool OnSurfaces() const { return surfaces != nullptr; }

    // What was drawn in a handler shows once the handler has returned, in one piece.
    void Drawn() {
        if (!native) return update();
        PresentBeforeWait();
    }

    QPaintEngine* paintEngine() const override { return native ? nullptr : QWidget::paintEngine(); }

protected:
    void PresentNow() override { Present(); }

    void paintEvent(QPaintEvent* event) override {
        if (native && !redirected(nullptr)) {
            // The window was exposed or is new: what it showed is gone.
            drawing.Invalidate();
            return Present();
        }
        // Through Qt (another platform, or a grab): the pixels, made from the drawing.
        if (!drawn || drawing.Width() == 0 || drawing.Height() == 0) return QWidget::paintEvent(event);
        QPainter(this).drawImage(0, 0, View(drawing.Pixels()));
    }

    void resizeEvent(QResizeEvent* event) override {
        if (drawn) drawing.Resize(width(), height()), Drawn();
        QWidget::resizeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override { Key(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { Key(*event); }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPointF p = event->position();
        internal::Dispatch([&] {
            form.Form_MouseUp(ButtonCode(event->button()), ShiftState(event->modifiers()),
                              float(p.x() * form.UnitsPerPixelX()), float(p.y() * form.UnitsPerPixelY()));
        });
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF p = event->position();
        int buttons = 0;
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (event->buttons() & b) buttons |= ButtonCode(b);
        internal::Dispatch([&] {
            form.Form_MouseMove(buttons, ShiftState(event->modifiers()), float(p.x() * form.UnitsPerPixelX()),
                                float(p.y() * form.UnitsPerPixelY()));
        });
    }

    void closeEvent(QCloseEvent* event) override {
        // The close box and the system menu unload the form like any other unload; Unload decides.
        event->ignore();
        internal::Dispatch([&] { form.Unload(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Key preview: the form sees its controls' keys before they do.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched != this)
            Key(static_cast<QKeyEvent&>(*event));
        return false;
    }

private:
    void Key(QKeyEvent& key) {
        const int code = KeyCode(key.key()), shift = ShiftState(key.modifiers());
        if (key.type() == QEvent::KeyPress) return internal::Dispatch([&] { form.Form_KeyDown(code, shift); });
        // X11 repeats a held key as press and release pairs; only a real release counts.
        if (!key.isAutoRepeat()) internal::Dispatch([&] { form.Form_KeyUp(code, shift); });
    }

    void Present() {
        if (surfaces) return surfaces->Present(drawing);
        // Drawing sent before the window is mapped would be lost; its first expose paints it whole.
        if (!windowHandle() || !windowHandle()->isExposed() || !drawing.Pending()) return;
        // Asked once: the answer costs a round trip to the server.
        if (!presenterAsked) presenter = xcb::Presenter::For(winId()), presenterAsked = true;
        if (!presenter) return;
        const RetainedDrawing::Change change = drawing.TakeChange();
        presenter->Present(change, change.puts.empty() ? nullptr : &drawing.Pixels());
    }

    Form& form;
    bool native = false;
    bool presenterAsked = false;
    std::unique_ptr<xcb::Presenter> presenter;
    std::unique_ptr<wayland::SaverWindow> surfaces;
};

// ---- Controls ----

Control::Control(Container& container, const ControlDesign& design, std::unique_ptr<Native> made, int index)
    : container(container), native(std::move(made)), name(design.Name), index(index), tabIndex(design.TabIndex) {
    QWidget& w = *native->widget;
    w.setObjectName(QString::fromStdString(index < 0 ? design.Name : design.Name + "(" + std::to_string(index) + ")"));
    if (design.Font) w.setFont(ToQFont(*design.Font));
    SetColours(w, design.BackColor, design.ForeColor);
    Move(design.Left, design.Top, design.Width, design.Height);
    if (!design.Visible) w.setVisible(false);
    container.OwnerForm().controls.push_back(this);
}

Control::~Control() {
    auto& controls = container.OwnerForm().controls;
    controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
    delete native->widget.data();
}

double Control::Left() const { return native->widget->x() * container.OwnerForm().UnitsPerPixelX(); }
double Control::Top() const { return native->widget->y() * container.OwnerForm().UnitsPerPixelY(); }
double Control::Width() const { return native->widget->width() * container.OwnerForm().UnitsPerPixelX(); }
double Control::Height() const { return native->widget->height() * container.OwnerForm().UnitsPerPixelY(); }

void Control::Move(double left, double top, double width, double height) {
    const Form& form = container.OwnerForm();
    const double ux = form.UnitsPerPixelX(), uy = form.UnitsPerPixelY();
    native->widget->setGeometry(ToPixels(left, ux), ToPixels(top, uy), ToPixels(width, ux), ToPixels(height, uy));
    Moved();
}

bool Control::Visible() const { return native->widget->isVisibleTo(native->widget->parentWidget()); }
void Control::Visible(bool visible) { native->widget->setVisible(visible); }

namespace {

template <class W>
std::unique_ptr<Native> Make(Container& container, W*& made) {
    made = new W(container.NativeOf().widget);
    return std::make_unique<Native>(Native{made});
}

}  // namespace

Label::Label(Container& container, const ControlDesign& design)
    : Control(container, design, [&] {
          QLabel* label;
          auto native = Make(container, label);
          label->setTextFormat(Qt::PlainText);
          label->setText(QString::fromStdString(design.Caption));
          const Qt::Alignment horizontal = design.Alignment == vbCenter ? Qt::AlignHCenter
                                           : design.Alignment == vbRightJustify ? Qt::AlignRight
                                                                                : Qt::AlignLeft;
          label->setAlignment(horizontal | Qt::AlignTop);
          label->setIndent(0);   // otherwise a bordered label pushes its text off the top
          // A fixed single border on a label is the classic sunken edge.
          if (design.BorderStyle == vbFixedSingle) label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
          return native;
      }()),
      autoSize(design.AutoSize) {
    FitText();
}

void Label::FitText() {
    if (!autoSize) return;
    auto* label = static_cast<QLabel*>(native->widget.data());
    // The text's advance, and one em of height: the classic gothic faces are drawn on the em box,
    // which the stand-in face shares even where its line height is taller.
    const QFontInfo face(label->font());
    const QFontMetricsF metrics(label->font());
    label->resize(int(std::ceil(metrics.horizontalAdvance(label->text()))) + 2 * label->frameWidth(),
                  face.pixelSize() + 2 * label->frameWidth());
}

std::string Label::Caption() const { return static_cast<QLabel*>(native->widget.data())->text().toStdString(); }
void Label::Caption(const std::string& text) {
    static_cast<QLabel*>(native->widget.data())->setText(QString::fromStdString(text));
    FitText();
}

CommandButton::CommandButton(Container& container, const ControlDesign& design)
    : Control(container, design, [&] {
          QPushButton* button;
          auto native = Make(container, button);
          button->setText(QString::fromStdString(design.Caption));
          // As on the classic desktop, Enter presses the button that has the focus.
          button->setAutoDefault(true);
          return native;
      }()) {
    QObject::connect(static_cast<QPushButton*>(native->widget.data()), &QPushButton::clicked,
                     [this] { internal::Dispatch([this] { if (OnClick) OnClick(); }); });
}

namespace {

// Shows a surface, inside a sunken edge when the picture box has a border.
class PictureWidget : public QWidget {
public:
    PictureWidget(QWidget* parent, bool bordered) : QWidget(parent), border(bordered ? 2 : 0) {
        Shown().push_back(this);
    }
    ~PictureWidget() override { std::erase(Shown(), this); }
    Surface surface;
    const int border;

    // Before the event loop waits: what was drawn since shows once the handler has returned.
    static void UpdateChanged() {
        for (PictureWidget* w : Shown())
            if (w->surface.changed) w->surface.changed = 0, w->update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (border) qDrawWinPanel(&painter, rect(), palette(), true);
        if (surface.Width() > 0 && surface.Height() > 0) painter.drawImage(border, border, View(surface));
    }

private:
    static std::vector<PictureWidget*>& Shown() {
        static std::vector<PictureWidget*> shown;
        return shown;
    }
};

// A classic frame: an etched line whose top runs through the middle of the caption.
class FrameBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        const QRect edge(0, top, width() - 2, height() - top - 2);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(edge);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(edge.translated(1, 1));
        if (title().isEmpty()) return;
        const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
        painter.fillRect(caption, palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter, title());
    }
};

}  // namespace

Frame::Frame(Container& container, const ControlDesign& design)
    : Control(container, design, [&] {
          FrameBox* box;
          auto native = Make(container, box);
          box->setTitle(QString::fromStdString(design.Caption));
          return native;
      }()) {}

OptionButton::OptionButton(Container& container, const ControlDesign& design)
    : Control(container, design, [&] {
          QRadioButton* button;
          auto native = Make(container, button);
          button->setText(QString::fromStdString(design.Caption));
          // Tab reaches a group at its selected button; the arrow keys move within the group.
          button->setFocusPolicy(Qt::ClickFocus);
          QObject::connect(button, &QRadioButton::toggled, [button](bool on) {
              button->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
          });
          return native;
      }()) {}

bool OptionButton::Value() const { return static_cast<QRadioButton*>(native->widget.data())->isChecked(); }
void OptionButton::Value(bool selected) { static_cast<QRadioButton*>(native->widget.data())->setChecked(selected); }

PictureBox::PictureBox(Container& container, const ControlDesign& design, int index)
    : Control(container, design,
              std::make_unique<Native>(
                  Native{new PictureWidget(container.NativeOf().widget, design.BorderStyle == vbFixedSingle)}),
              index),
      scaleMode(design.ScaleMode) {
    Moved();
    Image().Fill(ToColour(native->widget->palette().color(QPalette::Window)));
}

PictureBox::~PictureBox() = default;

Surface& PictureBox::Image() { return static_cast<PictureWidget&>(*native->widget).surface; }
HDC PictureBox::hdc() { return Image().hdc(); }

void PictureBox::Moved() {
    auto& w = static_cast<PictureWidget&>(*native->widget);
    w.surface.Resize(w.width() - 2 * w.border, w.height() - 2 * w.border,
                     ToColour(w.palette().color(QPalette::Window)));
}

void PictureBox::ScaleMode(int mode) { scaleMode = CheckedScale(mode); }

double PictureBox::ScaleWidth() const {
    const auto& w = static_cast<const PictureWidget&>(*native->widget);
    return w.surface.Width() * UnitsPerPixelX(scaleMode);
}

double PictureBox::ScaleHeight() const {
    const auto& w = static_cast<const PictureWidget&>(*native->widget);
    return w.surface.Height() * UnitsPerPixelY(scaleMode);
}

StdPicture PictureBox::Picture() const {
    const Surface& s = static_cast<const PictureWidget&>(*native->widget).surface;
    StdPicture picture{s.Width(), s.Height(), {}};
    picture.Pixels.reserve(std::size_t(s.Width()) * std::size_t(s.Height()));
    for (int y = 0; y < s.Height(); ++y) picture.Pixels.insert(picture.Pixels.end(), s.Row(y), s.Row(y) + s.Width());
    return picture;
}

void PictureBox::Picture(const StdPicture& picture) {
    Surface& s = Image();
    s.Fill(ToColour(native->widget->palette().color(QPalette::Window)));
    const int columns = std::min(s.Width(), picture.Width);
    for (int y = 0; y < std::min(s.Height(), picture.Height); ++y)
        std::copy_n(picture.Pixels.data() + std::size_t(y) * std::size_t(picture.Width), columns, s.Row(y));
}

// ---- Timer ----

struct Timer::Clock {
    using Steady = std::chrono::steady_clock;
    // The classic desktop's system timer runs at 64 Hz; no timer ticks faster.
    static constexpr std::chrono::nanoseconds Resolution{15'625'000};

    QTimer timer;
    std::chrono::nanoseconds period{};
    Steady::time_point deadline;

    void Start() {
        if (period.count() == 0) return;
        deadline = Steady::now() + period;
        Schedule();
    }
    void Schedule() {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
        timer.start(std::max(wait, std::chrono::milliseconds(0)));
    }
    void Next() {
        // A tick that overran the period delays the next one instead of causing a burst.
        deadline += period;
        if (deadline < Steady::now()) deadline = Steady::now();
        Schedule();
    }
};

Timer::Timer(Form& form, const TimerDesign& design) : Timer(design, &form) {}

Timer::Timer(const TimerDesign& design) : Timer(design, nullptr) {
    internal::StartToolkit();
    clock->Start();
}

Timer::Timer(const TimerDesign& design, Form* form) : clock(std::make_unique<Clock>()) {
    clock->timer.setObjectName(QString::fromStdString(design.Name));
    clock->timer.setSingleShot(true);
    clock->timer.setTimerType(Qt::PreciseTimer);
    if (design.Enabled && design.Interval > 0)
        clock->period = std::max<std::chrono::nanoseconds>(std::chrono::milliseconds(design.Interval), Clock::Resolution);
    QObject::connect(&clock->timer, &QTimer::timeout, [this] {
        internal::Dispatch([this] { if (OnTimer) OnTimer(); });
        if (!internal::Program().ended) clock->Next();
    });
    if (form) form->timers.push_back(this);
}

Timer::~Timer() = default;

// ---- Form ----

Form::Form(const FormDesign& d)
    : design(d), scaleMode(d.ScaleMode), native([this] {
          internal::StartToolkit();
          return std::make_unique<Native>(Native{new FormWindow(*this)});
      }()) {
    QWidget& w = *native->widget;
    w.setObjectName(QString::fromStdString(d.Name));
    w.setWindowTitle(QString::fromStdString(d.Caption));
    w.setMouseTracking(true);
    w.setFont(ToQFont(d.Font));
    SetColours(w, d.BackColor, std::nullopt);
    if (d.MousePointer == vbCustom) w.setCursor(CursorFrom(d.MouseIcon));
    if (d.Icon.Large) {
        QIcon icon;
        icon.addPixmap(QPixmap(d.Icon.Large));
        if (d.Icon.Small) icon.addPixmap(QPixmap(d.Icon.Small));
        w.setWindowIcon(icon);
    }
    const double tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    w.move(ToPixels(d.Left, tx), ToPixels(d.Top, ty));
    const QSize client(ToPixels(d.ClientWidth, tx), ToPixels(d.ClientHeight, ty));
    if (d.BorderStyle == vbSizable) w.resize(client);
    else w.setFixedSize(client);
    internal::Program().forms.push_back(this);
}

Form::~Form() {
    auto& forms = internal::Program().forms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    delete native->widget.data();
}

void Form::Show() {
    // Shown from its own Load, the form waits for the Show that loads it: the screen sees it once,
    // where Load has put it, and not first at its design's place.
    if (state == State::Unloaded || state == State::Loading) return;
    if (state == State::NotLoaded) {
        // A retained drawing alone in its window is shown by what changed, where the platform can.
        if (design.AutoRedraw && controls.empty()) static_cast<FormWindow&>(*native->widget).PresentNatively();
        // The window exists before Load, and the manager has told its frame, so that its outer size
        // is whole when Load places it.
        native->widget->winId();
        if (design.BorderStyle != vbBSNone) {
            if (!design.MinButton && !design.MaxButton) x11::CloseBoxOnly(native->widget->winId());
            const x11::FrameWidths frame = x11::LearnFrame(native->widget->winId());
            static_cast<FormWindow&>(*native->widget).frameToBe = {frame.left, frame.top, frame.right, frame.bottom};
        }
        state = State::Loading;
        for (Timer* timer : timers) timer->clock->Start();
        Form_Load();
        if (internal::Program().ended) return;
        state = State::Loaded;
    }
    QWidget& w = *native->widget;
    if (w.isVisible()) return;
    if (design.KeyPreview)
        for (Control* control : controls) control->native->widget->installEventFilter(&w);
    // The focus follows the tab indexes and starts at the lowest one that can take it.
    std::vector<Control*> order;
    for (Control* control : controls)
        if (control->native->widget->focusPolicy() & Qt::TabFocus) order.push_back(control);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1]->native->widget, order[i]->native->widget);
    if (static_cast<FormWindow&>(w).OnSurfaces()) return;
    w.show();
    w.activateWindow();
    // Put on top while it loaded, out of sight: now the rest of that can be done.
    if (w.windowFlags() & Qt::WindowStaysOnTopHint)
        SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!order.empty()) order.front()->native->widget->setFocus(Qt::OtherFocusReason);
}

void Form::Unload() {
    if (state == State::NotLoaded || state == State::Unloaded) return;
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel || internal::Program().ended) return;
    state = State::Unloaded;
    for (Timer* timer : timers) timer->clock->timer.stop();
    native->widget->hide();
    // As on the classic desktop, the program ends when its last form has gone.
    const auto& forms = internal::Program().forms;
    if (std::none_of(forms.begin(), forms.end(), [](Form* f) { return f->state == State::Loaded; }))
        End();
}

bool Form::Visible() const {
    return native->widget->isVisible() ||
           (state == State::Loaded && static_cast<const FormWindow&>(*native->widget).OnSurfaces());
}
void Form::Refresh() { native->widget->repaint(); }

namespace {
QRect Outer(const Native& native) {
    const auto& w = static_cast<const FormWindow&>(*native.widget);
    return w.geometry().marginsAdded(w.Frame());
}
}  // namespace

double Form::Left() const { return Outer(*native).x() * Screen::TwipsPerPixelX(); }
double Form::Top() const { return Outer(*native).y() * Screen::TwipsPerPixelY(); }
double Form::Width() const { return Outer(*native).width() * Screen::TwipsPerPixelX(); }
double Form::Height() const { return Outer(*native).height() * Screen::TwipsPerPixelY(); }

void Form::Left(double twips) { Move(twips, Top(), Width(), Height()); }
void Form::Top(double twips) { Move(Left(), twips, Width(), Height()); }

void Form::Move(double left, double top, double width, double height) {
    auto& w = static_cast<FormWindow&>(*native->widget);
    const double tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    // Placement is of the outer frame; the drawing area is what the frame leaves.
    const QMargins frame = w.Frame();
    const QSize client(ToPixels(width, tx) - frame.left() - frame.right(),
                       ToPixels(height, ty) - frame.top() - frame.bottom());
    // The toolkit places the frame where it knows it; before, the window itself goes inside the frame to be.
    const QPoint inside = w.FrameKnownToToolkit() ? QPoint() : QPoint(frame.left(), frame.top());
    w.move(QPoint(ToPixels(left, tx), ToPixels(top, ty)) + inside);
    if (design.BorderStyle == vbSizable) w.resize(client);
    else w.setFixedSize(client);
}

int Form::WindowState() const {
    const Qt::WindowStates s = native->widget->windowState();
    return s & Qt::WindowMinimized ? vbMinimized : s & Qt::WindowMaximized ? vbMaximized : vbNormal;
}

void Form::WindowState(int s) {
    native->widget->setWindowState(s == vbMinimized ? Qt::WindowMinimized
                                   : s == vbMaximized ? Qt::WindowMaximized
                                                      : Qt::WindowNoState);
}

HWND Form::hWnd() const { return HWND(native->widget->winId()); }

void Form::ScaleMode(int mode) { scaleMode = CheckedScale(mode); }

double Form::UnitsPerPixelX() const { return platform::UnitsPerPixelX(scaleMode); }
double Form::UnitsPerPixelY() const { return platform::UnitsPerPixelY(scaleMode); }
double Form::ScaleWidth() const { return native->widget->width() * UnitsPerPixelX(); }
double Form::ScaleHeight() const { return native->widget->height() * UnitsPerPixelY(); }

void Form::Cls() {
    auto& w = static_cast<FormWindow&>(*native->widget);
    w.Canvas().Cls(ToColour(w.palette().color(QPalette::Window)));
    w.Drawn();
}

void Form::Circle(double x, double y, double radius, Colour colour) {
    auto& w = static_cast<FormWindow&>(*native->widget);
    const int r = ToPixels(radius, UnitsPerPixelX());
    if (r < 0) return;
    const std::optional<Colour> fill =
        design.FillStyle == vbFSSolid ? std::optional(design.FillColor) : std::nullopt;
    w.Canvas().Circle(ToPixels(x, UnitsPerPixelX()), ToPixels(y, UnitsPerPixelY()), r, colour, fill);
    w.Drawn();
}

namespace internal {
void UpdateChangedPictures() { PictureWidget::UpdateChanged(); }

void HideAllForms() {
    for (Form* form : Program().forms) form->NativeOf().widget->hide();
}
}  // namespace internal

}  // namespace platform
