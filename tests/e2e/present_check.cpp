// Draws frames of discs into a form on an X11 display, a few or very many, and compares what the
// window shows, read back from the server, with the same drawing made as pixels by a grab: after
// each frame, after the window is exposed anew and after it is resized. Prints each difference
// found; exit status 0 if none.
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <random>
#include <string>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/program.h"

namespace {

QWidget* Window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// As after a handler: the event loop runs until it would wait, which is when drawings are shown.
void ReturnToTheLoop() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// "" when the server shows what the drawing holds, else where it does not.
std::string Compare(QWidget& window) {
    ReturnToTheLoop();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != drawn.size() || shown.size() != window.size())
        return "sizes " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " and " +
               std::to_string(drawn.width()) + "x" + std::to_string(drawn.height());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (drawn.pixel(x, y) & 0xFFFFFF)) {
                char text[96];
                std::snprintf(text, sizeof text, "%d,%d shows %06X, drawn %06X", x, y, shown.pixel(x, y) & 0xFFFFFF,
                              drawn.pixel(x, y) & 0xFFFFFF);
                return text;
            }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    platform::Form form({.Name = "canvas", .Caption = "present check", .BorderStyle = platform::vbBSNone,
                         .ShowInTaskbar = false, .BackColor = platform::vbBlack, .ScaleMode = platform::vbPixels,
                         .AutoRedraw = true, .FillStyle = platform::vbFSSolid, .FillColor = platform::vbWhite,
                         .Left = 1500, .Top = 1500, .ClientWidth = 320 * 15, .ClientHeight = 240 * 15});
    form.Show();
    QWidget& window = *Window("canvas");
    if (!QTest::qWaitForWindowExposed(&window)) return std::puts("the window was never exposed"), 1;

    std::mt19937 random(7);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution(from, to)(random); };
    int failures = 0;
    auto check = [&](const std::string& when) {
        const std::string difference = Compare(window);
        if (difference.empty()) return;
        std::printf("%s: %s\n", when.c_str(), difference.c_str());
        ++failures;
    };
    auto frame = [&](bool clear, int discs = -1) {
        if (clear) form.Cls();
        for (int i = 0, n = discs < 0 ? pick(0, 60) : discs; i < n; ++i) {
            const double w = form.ScaleWidth(), h = form.ScaleHeight();
            // Mostly the saver's white discs; some outlined in red, drawn over the others.
            form.Circle(pick(-12, int(w) + 12), pick(-12, int(h) + 12), pick(0, 11),
                        pick(0, 4) ? platform::vbWhite : 0x0000FF);
        }
    };

    for (int i = 0; i < 40; ++i) {
        frame(i % 7 != 3);
        check("frame " + std::to_string(i));
    }
    // More than the list keeps: the pixels take over, and changes are copied from them.
    frame(true, 12000);
    check("a crowded frame");
    frame(false);
    check("a frame over the crowded one");
    frame(true);
    check("the frame after");
    // Another window over it and gone again: the server asks for the uncovered part.
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(window.geometry().adjusted(40, 30, -60, -20));
    cover.show();
    if (!QTest::qWaitForWindowExposed(&cover)) return std::puts("the cover was never exposed"), 1;
    cover.hide();
    QTest::qWait(300);
    check("exposed again");
    frame(true);
    check("the frame after the expose");

    form.Move(form.Left(), form.Top(), 400 * 15, 300 * 15);
    QTest::qWait(300);
    check("grown");
    frame(true);
    check("a frame after growing");
    form.Move(form.Left(), form.Top(), 200 * 15, 150 * 15);
    QTest::qWait(300);
    frame(false);
    check("shrunk, a frame drawn over");

    std::printf("%d differences\n", failures);
    std::fflush(stdout);
    platform::End(failures ? 1 : 0);
}
