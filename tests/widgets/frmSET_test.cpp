/*
 * Drives the settings dialog as a user would and checks its layout, fonts, keyboard handling and
 * mode file. A test prepares the file, calls Open, acts through clicks, keys or a window close,
 * and then reads the file and the recorded end status. The stored mode counts from 1 while the
 * option buttons count from 0, so mode 4 belongs to optMODE(3). Closing is what writes the file,
 * which is why tests that only load the dialog destroy it without closing it.
 */
#include "settings/frmSET.h"

#include <QAccessible>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "fixture.h"

namespace {

class DialogTest : public FormTest {
public:
    void Open() {
        dialog.emplace();
        dialog->Show();
        window = Window("frmSET");
        ASSERT_NE(window, nullptr);
        // Focus and key tests need an active window, since QApplication::focusWidget() reports
        // nothing for an inactive one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    template <class W = QWidget>
    W* Child(const char* name) const {
        auto* w = window->findChild<W*>(name);
        // A missing child is recorded as a failure but does not stop the test, and the null
        // pointer goes back to the caller.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QRadioButton* Option(int i) const { return Child<QRadioButton>(("optMODE(" + std::to_string(i) + ")").c_str()); }
    // Gives the index of the checked option, or -1 if none is checked, which no table expects.
    int Selected() const {
        for (int i = 0; i < 5; ++i)
            if (Option(i)->isChecked()) return i;
        return -1;
    }

    std::optional<frmSET> dialog;
    QWidget* window = nullptr;
};

TEST_F(DialogTest, ControlsStandAtTheirPlacesWithTheirTexts) {
    Open();
    EXPECT_EQ(window->windowTitle(), "About.");
    EXPECT_EQ(window->size(), QSize(375, 200));
    struct Case {
        const char* name;
        QRect geometry;   // pixels, in the container
        const char* text;
        const char* container;
    } cases[] = {
        {"lblTITLE", {0, 0, 369, 16}, "雪が降るスクリーンセーバー", "frmSET"},
        {"comOK", {8, 160, 361, 33}, "OK", "frmSET"},
        {"Frame1", {8, 24, 361, 89}, "MODE", "frmSET"},
        {"Label1", {8, 16, 32, 16}, "雪が", "Frame1"},
        {"Label2", {16, 32, 48, 16}, "少ない", "Frame1"},
        {"Label3", {288, 16, 32, 16}, "雪が", "Frame1"},
        {"Label4", {304, 32, 32, 16}, "多い", "Frame1"},
        {"optMODE(0)", {24, 48, 17, 25}, "", "Frame1"},
        {"optMODE(1)", {96, 48, 17, 25}, "", "Frame1"},
        {"optMODE(2)", {168, 48, 17, 25}, "", "Frame1"},
        {"optMODE(3)", {240, 48, 17, 25}, "", "Frame1"},
        {"optMODE(4)", {312, 48, 17, 25}, "", "Frame1"},
        {"Label5", {8, 128, 361, 20}, "By Vesk", "frmSET"},
    };
    for (const Case& c : cases) {
        // Geometry is relative to the parent widget, so Label1 at (8, 16) inside Frame1 at (8, 24)
        // stands at (16, 40) in the dialog.
        SCOPED_TRACE(c.name);
        QWidget* w = Child(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.geometry);
        EXPECT_EQ(w->parentWidget()->objectName(), c.container);
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w)) text = box->title();
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    // The mask leaves vertical alignment out of the comparison.
    EXPECT_EQ(Child<QLabel>("lblTITLE")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(Child<QLabel>("Label5")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_NE(Child<QLabel>("Label5")->frameShape(), QFrame::NoFrame);
    const QPalette credit = Child("Label5")->palette();
    EXPECT_EQ(credit.color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_EQ(credit.color(QPalette::WindowText), QColor(0, 192, 192));
}

// The buttons show no text; a screen reader still tells them apart, in their order on the screen.
TEST_F(DialogTest, AScreenReaderNamesEachOptionButtonByItsPlaceOnTheScale) {
    Open();
    const char* names[] = {"1 雪が少ない", "2", "3", "4", "5 雪が多い"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Option(i));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(names[i]));
    }
}

TEST_F(DialogTest, FontsResolveToAFaceThatCoversTheJapaneseCaptions) {
    Open();
    struct Case {
        const char* name;
        double points;
        int weight;
    } cases[] = {
        {"lblTITLE", 12, 700}, {"Frame1", 11.25, 400}, {"Label1", 12, 400}, {"Label2", 12, 400},
        {"Label3", 12, 400},   {"Label4", 12, 400},    {"Label5", 12, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = Child(c.name)->font();
        // The font keeps the family name that was asked for, while QFontInfo below reports the
        // face actually found for it. The two differ here because the requested name is resolved
        // to IPAGothic.
        EXPECT_EQ(font.family(), "ＭＳ ゴシック");
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(QFontInfo(font).family(), "IPAGothic");
    }
    // Every glyph of the title comes from IPAGothic itself, not from a fallback face.
    QTextLayout layout(QString::fromUtf8("雪が降るスクリーンセーバー少ない多い"), Child("lblTITLE")->font());
    // A layout yields glyph runs only after a line has been created between beginLayout and
    // endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        EXPECT_EQ(run.rawFont().familyName().toLower(), "ipagothic");
}

TEST_F(DialogTest, OpensCentredWithoutMinimiseOrMaximise) {
    Open();
    const QRect screen = window->screen()->geometry();
    // Works in twips, 15 to a pixel, and rounds halves to the even number. For a 375 pixel frame
    // on an 800 pixel screen, (12000 - 5625) / 2 / 15 is 212.5, which becomes 212.
    const auto centre = [](int screenPixels, int dialogPixels) {
        return int(std::nearbyint((screenPixels * 15.0 - dialogPixels * 15.0) / 2 / 15));
    };
    EXPECT_EQ(window->frameGeometry().topLeft(),
              QPoint(centre(screen.width(), window->frameGeometry().width()),
                     centre(screen.height(), window->frameGeometry().height())));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QIcon icon = window->windowIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{32, 32}, {16, 16}}));
}

// Modes 1 to 5 select the button one below their number; anything else selects index 2. Empty
// lines before the number are skipped, and only the first number counts, so a file with 4 and then
// 1 selects index 3.
TEST_F(DialogTest, LoadSelectsTheStoredModeOrTheMiddleButton) {
    struct Case {
        std::optional<QByteArray> file;
        int selected;
    } cases[] = {
        {std::nullopt, 2},   {QByteArray(" 1 \r\n"), 0}, {QByteArray("5"), 4},   {QByteArray("\r\n\r\n2"), 1},
        {QByteArray("0"), 2}, {QByteArray("6"), 2},      {QByteArray("255"), 2}, {QByteArray("abc"), 2},
        {QByteArray(""), 2},  {QByteArray(" 4 \r\n 1 \r\n"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file->toStdString() : "no file");
        // The file of the previous case is still in the folder and would be read by the case that
        // wants none.
        QFile::remove(ModeFile());
        if (c.file) WriteModeFile(*c.file);
        Open();
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_FALSE(endStatus);
        dialog.reset();
    }
}

// Tab enters the option group at its checked button, so stored mode 4 makes optMODE(3) the stop,
// and the next Tab leaves the group instead of visiting its other buttons.
TEST_F(DialogTest, FocusStartsOnOkAndTabMovesBetweenOkAndTheGroup) {
    WriteModeFile(" 4 \r\n");
    Open();
    QWidget* ok = Child("comOK");
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Option(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Option(3));
}

TEST_F(DialogTest, EnterAndSpacePressOkOnlyWhileItHasTheFocus) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        endStatus.reset();
        platform::testing::Revive();
        Open();
        QTest::keyClick(Child("comOK"), Qt::Key_Tab);
        // Space acts on the focused radio button itself, so the Space case sends Return here to
        // ask whether OK reacts without the focus.
        QTest::keyClick(QApplication::focusWidget(), key == Qt::Key_Space ? Qt::Key_Return : key);
        EXPECT_FALSE(endStatus) << "pressed while the group had the focus";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(Child("comOK"), key);
        EXPECT_EQ(endStatus, 0);
        EXPECT_FALSE(window->isVisible());
        dialog.reset();
    }
}

// A plain Qt dialog closes on Escape. This one must stay open with either kind of control focused,
// and the absent file shows that no closing code ran.
TEST_F(DialogTest, EscapeDoesNothing) {
    Open();
    QTest::keyClick(Child("comOK"), Qt::Key_Escape);
    QTest::keyClick(Option(2), Qt::Key_Escape);
    EXPECT_FALSE(endStatus);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ReadModeFileBytes(), "<none>");
}

TEST_F(DialogTest, EveryCloseWritesTheSelectionAndEnds) {
    struct Case {
        const char* how;
        std::function<void(DialogTest&)> close;
    } cases[] = {
        {"OK clicked", [](DialogTest& t) { QTest::mouseClick(t.Child("comOK"), Qt::LeftButton); }},
        {"close box", [](DialogTest& t) { t.window->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        endStatus.reset();
        platform::testing::Revive();
        // The junk makes the dialog open on index 2, so both the click on index 0 and the
        // rewriting of the file are visible in the result.
        WriteModeFile("junk that reads as nothing");
        Open();
        // The point is the middle of the 17 × 25 button.
        QTest::mouseClick(Option(0), Qt::LeftButton, {}, QPoint(8, 12));
        EXPECT_EQ(Selected(), 0);
        c.close(*this);
        EXPECT_EQ(endStatus, 0);
        // The number is written with a blank on either side and a carriage return and line feed
        // after it.
        EXPECT_EQ(ReadModeFileBytes(), QByteArray("\x20\x31\x20\x0D\x0A"));
        dialog.reset();
    }
}

// 300 is no usable mode, so index 2 is selected on load, and closing stores 2 + 1 = 3.
TEST_F(DialogTest, ClosingUnchangedRewritesAnUnusableFileAsModeThree) {
    WriteModeFile("300");
    Open();
    window->close();
    EXPECT_EQ(ReadModeFileBytes(), QByteArray("\x20\x33\x20\x0D\x0A"));
}

TEST_F(DialogTest, AFailedWriteNamesTheFileAndEndsWithStatusOne) {
    const std::string missing = folder.filePath("no such folder").toStdString();
    // This replaces the folder set in SetUp. Opening still works, as a file that cannot be read
    // counts as no stored mode; the failure comes with the write on closing.
    platform::testing::SetAppPath(missing);
    Open();
    window->close();
    EXPECT_EQ(endStatus, 1);
    ASSERT_TRUE(message);
    // The message must hold the full path as well as the system's reason, so that a user can tell
    // which file failed.
    EXPECT_NE(message->find(missing + "/SnowMode.dat"), std::string::npos) << *message;
    EXPECT_NE(message->find("no such file or directory"), std::string::npos) << *message;
}

}  // namespace
