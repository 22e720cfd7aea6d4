/*
 * Checks the drawing and the click events of platform forms through real widgets. The drawing
 * tests show a small canvas, clear it, draw circles and compare a grab of the window with rows of
 * characters, so a failure prints as a picture. The click test builds one form per table entry,
 * sends a mouse click to the named control and compares the events the form recorded.
 */
#include "platform/forms.h"

#include <QTest>

#include "../common/clicks.h"
#include "fixture.h"

namespace {

// A 10 × 10 pixel drawing area, black, with a solid white fill.
class DrawingTest : public FormTest {
public:
    // The client size is in twips, 15 to a pixel, so 150 gives 10 pixels; the circles are placed
    // in pixels because of the scale mode.
    platform::Form form{{.Name = "canvas", .BorderStyle = platform::vbBSNone, .BackColor = platform::vbBlack,
                         .ScaleMode = platform::vbPixels, .AutoRedraw = true, .FillStyle = platform::vbFSSolid,
                         .FillColor = platform::vbWhite, .ClientWidth = 150, .ClientHeight = 150}};

    // The drawing as rows of '.' (black), '#' (white) and 'o' (any other colour).
    std::vector<std::string> Picture() {
        const QImage image = Window("canvas")->grab().toImage();
        std::vector<std::string> rows;
        for (int y = 0; y < image.height(); ++y) {
            std::string row;
            for (int x = 0; x < image.width(); ++x) {
                // The mask drops the alpha byte, so black compares equal to 0 whether or not the
                // grab is opaque.
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                row += p == 0 ? '.' : p == 0xFFFFFF ? '#' : 'o';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// With radius 1 the diagonal neighbour is out, as 1 + 1 is more than 1. With radius 2 it is in, as
// 2 is at most 4, while offset (2, 1) gives 5 and stays out.
TEST_F(DrawingTest, DiscsAreAliasedAndCoverEveryPixelWhoseCentreIsWithinTheRadius) {
    form.Show();
    form.Cls();
    form.Circle(2, 2, 1, platform::vbWhite);
    form.Circle(6, 6, 2, platform::vbWhite);
    EXPECT_EQ(Picture(), (std::vector<std::string>{
                             "..........",
                             "..#.......",
                             ".###......",
                             "..#.......",
                             "......#...",
                             ".....###..",
                             "....#####.",
                             ".....###..",
                             "......#...",
                             "..........",
                         }));
}

// The outline pixels are those with a direct neighbour outside the disc: at offset (-1, -2) the
// pixel above gives 1 + 9 = 10, more than 9, so it is outline.
TEST_F(DrawingTest, TheOutlineTakesTheCircleColourAndTheInsideTheFill) {
    form.Show();
    form.Cls();
    form.Circle(4, 4, 3, 0x0000FF);
    EXPECT_EQ(Picture(), (std::vector<std::string>{
                             "..........",
                             "....o.....",
                             "..oo#oo...",
                             "..o###o...",
                             ".o#####o..",
                             "..o###o...",
                             "..oo#oo...",
                             "....o.....",
                             "..........",
                             "..........",
                         }));
}

TEST_F(DrawingTest, DiscsAreClippedAtEveryEdgeAndAClearRemovesThem) {
    form.Show();
    form.Cls();
    // Each corner disc keeps three of its five pixels; the last two centres lie too far out to
    // leave a mark.
    for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}, {-20, 4}, {4, 40}}) form.Circle(x, y, 1, platform::vbWhite);
    EXPECT_EQ(Picture(), (std::vector<std::string>{
                             "##......##",
                             "#........#",
                             "..........",
                             "..........",
                             "..........",
                             "..........",
                             "..........",
                             "..........",
                             "#........#",
                             "##......##",
                         }));
    form.Cls();
    EXPECT_EQ(Picture(), std::vector<std::string>(10, ".........."));
}

using ClickTest = FormTest;

TEST_F(ClickTest, EachControlFiresWhatItsClickFires) {
    for (const ClickCase& c : ClickCases) {
        SCOPED_TRACE(c.control);
        // A new form per case starts with its own record of fired events.
        ClickForm form;
        form.Show();
        QWidget* window = Window("frmCLICK");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QWidget* control = window->findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, {}, {ClickX, control->height() / 2});
        EXPECT_EQ(form.fired, c.fired);
    }
}

}  // namespace
