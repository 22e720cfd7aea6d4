/*
 * Places the real cursor around an image on a form and checks the answer of IsCursorOverImage, in
 * two scale modes.
 */
#include <QCursor>
#include <QTest>

#include "fixture.h"
#include "sprite/modSPRITE.h"

namespace {

// A borderless form at 1500, 1500 twips (100, 100 pixels) with a 32 × 32 image at 10, 20.
class CursorTest : public FormTest {
public:
    platform::Form form{{.Name = "host", .BorderStyle = platform::vbBSNone, .Left = 1500, .Top = 1500,
                         .ClientWidth = 320 * 15, .ClientHeight = 240 * 15}};
    platform::PictureBox image{form, {.Name = "picImage", .Left = 150, .Top = 300, .Width = 480, .Height = 480}};
};

TEST_F(CursorTest, TellsWhetherTheCursorIsOverTheImageAndGivesTheScaleModeBack) {
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window("host")));
    // The image covers 110 to 141 across and 120 to 151 down on the screen. Its first column and
    // row count as outside, while the last ones, 141 and 151, are still inside; -1 is Basic's
    // True.
    struct Case {
        QPoint cursor;
        int16_t over;
    } cases[] = {{{111, 121}, -1}, {{141, 151}, -1}, {{110, 130}, 0}, {{142, 130}, 0}, {{120, 120}, 0}, {{120, 152}, 0}};
    for (int mode : {platform::vbTwips, platform::vbPixels})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << mode << " at " << c.cursor.x() << "," << c.cursor.y());
            form.ScaleMode(mode);
            QCursor::setPos(c.cursor);
            // Stops here if the cursor did not move, as the answer would then be about another
            // place.
            ASSERT_EQ(QCursor::pos(), c.cursor);
            EXPECT_EQ(modSPRITE::IsCursorOverImage(form, image), c.over);
            EXPECT_EQ(form.ScaleMode(), mode);
        }
}

}  // namespace
