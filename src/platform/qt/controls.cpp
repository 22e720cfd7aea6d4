// Controls and timers on Qt: widgets for each kind of control, and a precise one-shot timer.
#include <qdrawutil.h>

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>

#include "platform/native/window.h"
#include "platform/qt/convert.h"
#include "platform/qt/widgets.h"

namespace platform::qt {

void SetColours(QWidget& widget, std::optional<Colour> back, std::optional<Colour> fore) {
    QPalette palette = widget.palette();
    if (back) {
        palette.setColor(QPalette::Window, ToQColor(*back));
        widget.setAutoFillBackground(true);
    }
    if (fore) palette.setColor(QPalette::WindowText, ToQColor(*fore));
    widget.setPalette(palette);
}

namespace {

// Shows a surface, inside a sunken edge when the picture box has a border.
class PictureWidget : public QWidget {
public:
    PictureWidget(QWidget* parent, int border, native::ChildEvents& events)
        : QWidget(parent), border(border), events(events) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (border) qDrawWinPanel(&painter, rect(), palette(), true);
        const Surface& surface = *events.ShownSurface();
        if (surface.Width() > 0 && surface.Height() > 0) painter.drawImage(border, border, View(surface));
    }

private:
    const int border;
    native::ChildEvents& events;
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

QLabel* MakeLabel(QWidget* parent, const ControlDesign& design) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(design.Caption));
    const Qt::Alignment horizontal = design.Alignment == vbCenter        ? Qt::AlignHCenter
                                     : design.Alignment == vbRightJustify ? Qt::AlignRight
                                                                          : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setIndent(0);   // otherwise a bordered label pushes its text off the top
    // A fixed single border on a label is the classic sunken edge.
    if (design.BorderStyle == vbFixedSingle) label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    return label;
}

QWidget* MakeWidget(native::Kind kind, const ControlDesign& design, QWidget* parent, native::ChildEvents& events) {
    const QString caption = QString::fromStdString(design.Caption);
    switch (kind) {
    case native::Kind::Label: return MakeLabel(parent, design);
    case native::Kind::CommandButton: {
        auto* button = new QPushButton(caption, parent);
        // As on the classic desktop, Enter presses the button that has the focus.
        button->setAutoDefault(true);
        QObject::connect(button, &QPushButton::clicked, [&events] { events.Clicked(); });
        return button;
    }
    case native::Kind::Frame: return new FrameBox(caption, parent);
    case native::Kind::OptionButton: {
        auto* button = new QRadioButton(caption, parent);
        // Tab reaches a group at its selected button; the arrow keys move within the group.
        button->setFocusPolicy(Qt::ClickFocus);
        QObject::connect(button, &QRadioButton::toggled,
                         [button](bool on) { button->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); });
        QObject::connect(button, &QRadioButton::clicked, [&events] { events.Clicked(); });
        return button;
    }
    case native::Kind::PictureBox: return new PictureWidget(parent, design.BorderStyle == vbFixedSingle ? 2 : 0, events);
    }
    return nullptr;
}

class Control : public native::Child {
public:
    Control(native::Kind kind, QWidget* widget, int border) : kind(kind), widget(widget), border(border) {}
    ~Control() override { delete widget.data(); }

    Rect Placement() const override { return {widget->x(), widget->y(), widget->width(), widget->height()}; }
    void Place(const Rect& r) override { widget->setGeometry(r.x, r.y, r.w, r.h); }
    native::Size Client() const override { return {widget->width() - 2 * border, widget->height() - 2 * border}; }
    bool Visible() const override { return widget->isVisibleTo(widget->parentWidget()); }
    void Visible(bool visible) override { widget->setVisible(visible); }

    std::string Text() const override {
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
        return {};
    }
    void Text(const std::string& text) override {
        if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(QString::fromStdString(text));
    }

    native::Size FitsText() const override {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label) return {widget->width(), widget->height()};
        // The text's advance, and one em of height: the classic gothic faces are drawn on the em box,
        // which the stand-in face shares even where its line height is taller.
        const QFontInfo face(label->font());
        const QFontMetricsF metrics(label->font());
        return {int(std::ceil(metrics.horizontalAdvance(label->text()))) + 2 * label->frameWidth(),
                face.pixelSize() + 2 * label->frameWidth()};
    }

    bool Checked() const override {
        auto* button = qobject_cast<QRadioButton*>(widget);
        return button && button->isChecked();
    }
    void Checked(bool on) override {
        if (auto* button = qobject_cast<QRadioButton*>(widget)) button->setChecked(on);
    }

    bool TakesFocus() const override { return widget->focusPolicy() & Qt::TabFocus; }
    void Focus() override { widget->setFocus(Qt::OtherFocusReason); }
    uint32_t BackColour() const override { return ToColour(widget->palette().color(QPalette::Window)); }
    void Repaint() override { widget->update(); }

    const native::Kind kind;
    QPointer<QWidget> widget;   // gone with its parent, where the parent goes first
    const int border;
};

class OneShot : public native::OneShot {
public:
    explicit OneShot(std::function<void()> fired) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, std::move(fired));
    }
    // Counted in whole milliseconds, rounded up: the deadline keeps the rate.
    void Arm(std::chrono::nanoseconds wait) override { timer.start(std::chrono::ceil<std::chrono::milliseconds>(wait)); }
    void Stop() override { timer.stop(); }

private:
    QTimer timer;
};

}  // namespace

QWidget* WidgetOf(native::Child& control) { return static_cast<Control&>(control).widget; }

}  // namespace platform::qt

namespace platform::native {

std::unique_ptr<Child> MakeChild(Kind kind, const ControlDesign& design, Window& form, Child* parent,
                                 ChildEvents& events) {
    QWidget* container = parent ? qt::WidgetOf(*parent) : &qt::WidgetOf(form);
    QWidget* w = qt::MakeWidget(kind, design, container, events);
    w->setObjectName(QString::fromStdString(design.Name));
    if (!design.AccessibleName.empty()) w->setAccessibleName(QString::fromStdString(design.AccessibleName));
    if (design.Font) w->setFont(qt::ToQFont(*design.Font));
    qt::SetColours(*w, design.BackColor, design.ForeColor);
    qt::WatchKeys(form, *w);
    return std::make_unique<qt::Control>(kind, w, kind == Kind::PictureBox && design.BorderStyle == vbFixedSingle ? 2 : 0);
}

std::unique_ptr<OneShot> MakeTimer(std::function<void()> fired, Window*) {
    return std::make_unique<qt::OneShot>(std::move(fired));
}

}  // namespace platform::native
