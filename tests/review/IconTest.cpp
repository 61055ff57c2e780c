// Review icon files: the 16 x 16, 24-bit bitmap written from any picture, halftone scaling, and
// pictures read by content whatever their extension.
#include "Bitmap24.h"
#include "Menu.h"
#include "ReviewFixture.h"
#include "review/ReviewIcons.h"

#include <QColor>
#include <QMenu>

using namespace reviewtest;

TEST(Bitmap24, EncodesBottomUpBlueGreenRedRows)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    img.setPixelColor(0, 0, QColor(200, 100, 50));  // top left: last row in the file
    img.setPixelColor(15, 15, QColor(1, 2, 3));     // bottom right: end of the first row
    const QByteArray b = ui::EncodeBmp24(img);
    ExpectIconHeader(b);
    EXPECT_EQ(b.mid(54 + 15 * 48, 3), QByteArray("\x32\x64\xc8", 3));
    EXPECT_EQ(b.mid(54 + 45, 3), QByteArray("\x03\x02\x01", 3));
    EXPECT_EQ(b.mid(54 + 3, 3), QByteArray("\x1e\x14\x0a", 3));
    // Rows of other widths are padded to four bytes; transparency lies on white.
    QImage odd(3, 2, QImage::Format_ARGB32);
    odd.fill(Qt::transparent);
    const QByteArray o = ui::EncodeBmp24(odd);
    EXPECT_EQ(o.size(), 54 + 2 * 12);
    EXPECT_EQ(o.mid(54, 9), QByteArray(9, '\xff'));
    EXPECT_EQ(o.mid(63, 3), QByteArray(3, '\0'));
    EXPECT_TRUE(ui::EncodeBmp24(QImage()).isEmpty());
}

TEST(Bitmap24, HalftoneAveragesTheCoveredArea)
{
    // 2 x 2 checks of black and white average to mid grey; a 48 x 48 picture of four quadrants
    // keeps the quadrants' colours exactly.
    QImage checks(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage grey = ui::ScaleHalftone(checks, 16, 16);
    ASSERT_EQ(grey.size(), QSize(16, 16));
    for (QPoint p : {QPoint(0, 0), QPoint(7, 9), QPoint(15, 15)})
        EXPECT_NEAR(qRed(grey.pixel(p)), 128, 1);

    QImage quads(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            quads.setPixel(x, y, x < 24 ? (y < 24 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                        : (y < 24 ? qRgb(0, 0, 255) : qRgb(9, 9, 9)));
    const QImage q = ui::ScaleHalftone(quads, 16, 16);
    EXPECT_EQ(q.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(q.pixel(7, 15), qRgb(0, 255, 0));
    EXPECT_EQ(q.pixel(8, 0), qRgb(0, 0, 255));
    EXPECT_EQ(q.pixel(15, 15), qRgb(9, 9, 9));
    // 24 columns onto 16: target column 1 covers half of source column 1 and all of column 2.
    QImage stripes(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            stripes.setPixel(x, y, x == 2 ? qRgb(0, 0, 0) : qRgb(240, 240, 240));
    const QImage s = ui::ScaleHalftone(stripes, 16, 16);
    EXPECT_EQ(qRed(s.pixel(0, 3)), 240);
    EXPECT_EQ(qRed(s.pixel(1, 3)), 80); // (240 * 0.5 + 0 * 1) / 1.5
    EXPECT_EQ(qRed(s.pixel(2, 3)), 240);
    EXPECT_TRUE(ui::ScaleHalftone(QImage(), 16, 16).isNull());
    EXPECT_TRUE(ui::ScaleHalftone(checks, 0, 16).isNull());
}

TEST(Bitmap24, PicturesAreReadByContent)
{
    zctest::ScratchDir dir;
    const QString asJpg = dir.file("icon.jpg");
    ASSERT_TRUE(ui::WriteBmp24(asJpg, Solid(16, 16, QColor(0, 128, 255))));
    const QImage read = ui::LoadPicture(asJpg);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.pixelColor(3, 3), QColor(0, 128, 255));
    EXPECT_FALSE(QImage(asJpg).isNull()); // as the timeline reads its review icons
    EXPECT_TRUE(ui::LoadPicture(dir.file("missing.bmp")).isNull());
    ASSERT_TRUE(zctest::WriteAll(dir.file("text.bmp"), "not a picture"));
    EXPECT_TRUE(ui::LoadPicture(dir.file("text.bmp")).isNull());
    // The review windows show it with its background (the top-left colour) transparent.
    ASSERT_TRUE(ui::WriteBmp24(dir.file("framed.bmp"), Solid(16, 16, Qt::red, Qt::white)));
    const QImage t = review::LoadTransparentIcon16(dir.file("framed.bmp"));
    EXPECT_EQ(qAlpha(t.pixel(0, 0)), 0);
    EXPECT_EQ(t.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(Bitmap24, MenuItemsCarryTheirPictures)
{
    ui::CMenu menu;
    menu.AppendMenu(MF_STRING, 1, "Peer review");
    menu.AppendMenu(MF_SEPARATOR);
    EXPECT_TRUE(menu.SetMenuItemBitmap(1, MF_BYCOMMAND, Solid(16, 16, Qt::blue)));
    EXPECT_FALSE(menu.SetMenuItemBitmap(1, MF_BYPOSITION, Solid(16, 16, Qt::blue))); // a separator
    EXPECT_FALSE(menu.SetMenuItemBitmap(7, MF_BYCOMMAND, Solid(16, 16, Qt::blue)));
    const ui::CMenu copy(menu);
    EXPECT_EQ(copy.GetMenuItemBitmap(1).pixel(4, 4), qRgb(0, 0, 255));
    QWidget owner;
    QMenu* built = copy.BuildQMenu(&owner, nullptr);
    ASSERT_FALSE(built->actions().isEmpty());
    EXPECT_FALSE(built->actions().first()->icon().isNull());
}
