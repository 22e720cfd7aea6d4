/*
 * Drives the saver's form with made-up key and mouse events and looks at its window, its snow and
 * the status it ends with. A mode file has to be written before Open, which builds and shows the
 * saver that reads it. Input is then sent straight to the window, while ticks need the event loop,
 * so tests wait for a condition with a limit of five seconds. An end shows as a value in
 * endStatus, which tests clear before they look for another.
 */
#include "saver/frmSCR.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "fixture.h"

namespace {

class SaverTest : public FormTest {
public:
    // Builds a new saver each time and looks its window up again, so a test may reset the saver
    // and call this once more. It returns void because ASSERT leaves a function by a plain return.
    void Open() {
        saver.emplace();
        saver->Show();
        window = Window("frmSCR");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void Key(QEvent::Type type, bool autoRepeat = false) {
        QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, "a", autoRepeat);
        // Delivered before the call returns, so a test can check the outcome on its next line.
        QApplication::sendEvent(window, &event);
    }
    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton) {
        // The first button is the one that caused the event, the second argument those still held
        // after it: none on a release.
        QMouseEvent event(type, at, window->mapToGlobal(at), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    }
    // The event loop runs for this many periods of the system timer: as long as the saver would
    // take for that many ticks.
    static bool PeriodsPass(int periods) {
        int passed = 0;
        QTimer timer;
        // Qt's default timers are coarse and may be some 5 percent off.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++passed; });
        timer.start(16);
        return QTest::qWaitFor([&] { return passed >= periods; }, 5000);
    }
    // Waits until the window has been painted this many times more: each tick clears it.
    bool Painted(int times) {
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) ++paints;
                // False lets the paint go on to the window; true would swallow it.
                return false;
            }
        } counter;
        window->installEventFilter(&counter);
        const bool painted = QTest::qWaitFor([&] { return counter.paints >= times; }, 5000);
        window->removeEventFilter(&counter);
        return painted;
    }
    int ActiveFlakes() const {
        // A flake whose Speed is 0 is not counted as falling.
        return int(std::count_if(saver->Snow.Flakes.begin(), saver->Snow.Flakes.end(), [](const Flake& f) { return f.Speed; }));
    }

    std::optional<frmSCR> saver;
    QWidget* window = nullptr;
};

TEST_F(SaverTest, CoversTheScreenBorderlessAndBlackWithAnInvisiblePointer) {
    Open();
    EXPECT_EQ(window->windowTitle(), "Screen saver");
    EXPECT_EQ(window->frameGeometry(), window->screen()->geometry());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowType(), Qt::Tool);   // no taskbar entry
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));
    const QImage pointer = window->cursor().pixmap().toImage();
    EXPECT_EQ(pointer.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(qAlpha(pointer.pixel(x, y)), 0);
}

TEST_F(SaverTest, LoadTakesTheStoredModeOrThree) {
    // Blanks and a line end around the digit do no harm, and 255 is still taken; letters and -1
    // give 3, as a missing file does.
    struct Case {
        std::optional<QByteArray> file;
        int mode;
    } cases[] = {{std::nullopt, 3}, {" 1 \r\n", 1}, {"0", 0}, {"255", 255}, {"abc", 3}, {"-1", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file->toStdString() : "no file");
        // Otherwise a file left from before would be read in the case that wants none.
        QFile::remove(ModeFile());
        if (c.file) WriteModeFile(*c.file);
        Open();
        EXPECT_EQ(saver->Snow.SnowMode, c.mode);
        saver.reset();
    }
}

TEST_F(SaverTest, TicksDrawWhiteDiscsOnBlack) {
    WriteModeFile(" 5 \r\n");
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveFlakes() >= 20; }, 5000));
    const QImage frame = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int white = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // The mask drops the alpha byte. A grey pixel fails the next line, so the discs must
            // have hard edges, with no antialiasing.
            const QRgb p = frame.pixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y << " is " << std::hex << p;
            white += p != 0;
        }
    // A wholly black frame would pass the loop as well.
    EXPECT_GT(white, 0);
}

TEST_F(SaverTest, ModeZeroKeepsTheScreenBlack) {
    WriteModeFile("0");
    Open();
    // Without proof that ticks went by, a saver that had not started yet would look just as black.
    ASSERT_TRUE(Painted(10));
    EXPECT_EQ(ActiveFlakes(), 0);
    const QImage frame = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); y += 7)
        for (int x = 0; x < frame.width(); x += 7) ASSERT_EQ(frame.pixel(x, y) & 0xFFFFFF, 0u);
}

TEST_F(SaverTest, ReleasesEndTheSaverAndPressesDoNot) {
    struct Case {
        const char* what;
        // The key's press part includes an auto-repeat release, such as a held key sends, which
        // must not end the saver.
        std::function<void(SaverTest&)> press, release;
    } cases[] = {
        {"key", [](SaverTest& t) { t.Key(QEvent::KeyPress); t.Key(QEvent::KeyRelease, true); },
         [](SaverTest& t) { t.Key(QEvent::KeyRelease); }},
        {"button", [](SaverTest& t) { t.Mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton); },
         [](SaverTest& t) { t.Mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key case leaves a 0 here, and EXPECT_FALSE below asks whether there is a status at
        // all, not whether it is 0, so the button case would fail.
        endStatus.reset();
        platform::testing::Revive();
        Open();
        c.press(*this);
        EXPECT_FALSE(endStatus);
        EXPECT_TRUE(window->isVisible());
        c.release(*this);
        EXPECT_EQ(endStatus, 0);
        EXPECT_FALSE(window->isVisible());
        saver.reset();
    }
}

TEST_F(SaverTest, TheThirdMoveInARowEnds) {
    Open();
    Mouse(QEvent::MouseMove, {0, 0});
    EXPECT_EQ(saver->Moves.MoveCount, 0);
    Mouse(QEvent::MouseMove, {10, 10});
    Mouse(QEvent::MouseMove, {11, 10});
    Mouse(QEvent::MouseMove, {11, 10});   // the same place: counting starts again
    Mouse(QEvent::MouseMove, {12, 10});
    Mouse(QEvent::MouseMove, {13, 10});
    // From the move to 10,10 the count runs 1, 2, back to 0 at the repeated place, then 1, 2; the
    // move to 14 is the third.
    EXPECT_EQ(saver->Moves.MoveCount, 2);
    EXPECT_FALSE(endStatus);
    Mouse(QEvent::MouseMove, {14, 10});
    EXPECT_EQ(endStatus, 0);
}

TEST_F(SaverTest, NothingRunsAfterTheEnd) {
    Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveFlakes() >= 2; }, 5000));
    Key(QEvent::KeyRelease);
    ASSERT_EQ(endStatus, 0);
    const FlakeField frozen = saver->Snow.Flakes;
    endStatus.reset();
    // Six periods of 16 ms, about 96 ms, on the test's own timer: an ended saver cannot be relied
    // on for paints to count.
    ASSERT_TRUE(PeriodsPass(6));
    Mouse(QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton);
    EXPECT_FALSE(endStatus);
    // Byte for byte, so even a single step of one flake would show.
    EXPECT_EQ(std::memcmp(&frozen, &saver->Snow.Flakes, sizeof frozen), 0);
}

}  // namespace
