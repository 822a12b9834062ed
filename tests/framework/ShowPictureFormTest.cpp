// The picture viewer: what it loads by the name's extension, the message for a
// file it cannot load, the fitting of the picture on show, and dragging.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "framework/ShowPictureForm.h"
#include "support/TestSupport.h"

namespace {

TEST(ShowPictureFit, ScalesDownKeepingProportionsAndCentres)
{
    struct Case
    {
        QSize picture, area;
        QRect expected;
    };
    const Case cases[] = {
        // Wider and taller than the area: 1600 x 1200 becomes 790 x 592 (592.5
        // rounds to even), then 685 x 513; left 52.5 rounds to 52.
        {{1600, 1200}, {790, 543}, {52, 0, 685, 513}},
        // Small pictures are centred, 30 pixels kept below; 231.5 rounds to 232.
        {{100, 50}, {790, 543}, {345, 232, 100, 50}},
        {{101, 51}, {790, 543}, {344, 231, 101, 51}},
        // Only too tall: scaled to the height (102.6 -> 103), left 343.5 -> 344.
        {{400, 2000}, {790, 543}, {344, 0, 103, 513}},
        // Only too wide: scaled to the width, height then fits.
        {{1000, 300}, {790, 543}, {0, 138, 790, 237}},
        // Within the area but closer than 30 to its right edge: left alone
        // (top 206.5 rounds to 206).
        {{770, 100}, {790, 543}, {10, 206, 770, 100}},
        // Too tall and near the right edge: first widened to the area's width.
        {{780, 520}, {790, 543}, {10, 0, 769, 513}},
        // Nothing loaded.
        {{0, 0}, {790, 543}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TShowPictureForm::fitPicture(c.picture, c.area), c.expected)
            << c.picture.width() << "x" << c.picture.height();
}

class ShowPictureFormTest : public testing_support::TempFolderTest
{
protected:
    QString writeImage(const QString &name, QSize size, const char *format)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(qRgb(10, 120, 200));
        const QString path = filePath(name);
        QImageWriter w(path, format);
        EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
        return path;
    }
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(ShowPictureFormTest, LoadsByTheExtensionOfTheName)
{
    testing_support::PromptRecorder rec;
    const QString bmp = writeImage("p1", {40, 30}, "bmp");
    const QString jpg = writeImage("p2", {64, 48}, "jpg");
    struct Case
    {
        QString file;
        const char *name;
        QSize loaded;
    };
    // The stored body has no extension: the picture's title name tells its kind.
    const Case cases[] = {
        {bmp, "scan.BMP", {40, 30}},
        {jpg, "照片.jpeg", {64, 48}},
        {jpg, "photo.JPG", {64, 48}},
        {jpg, "anim.gif", {0, 0}}, // other kinds load nothing, without a message
        {bmp, "noextension", {0, 0}},
    };
    for (const auto &c : cases) {
        TShowPictureForm form;
        EXPECT_TRUE(form.LoadPicture(c.file, QString::fromUtf8(c.name))) << c.name;
        EXPECT_TRUE(form.Image1()->isVisibleTo(&form)) << c.name;
        EXPECT_EQ(form.pictureSize(), c.loaded) << c.name;
        EXPECT_EQ(form.Image1()->pixmap().size(), c.loaded) << c.name;
    }
    EXPECT_TRUE(rec.messages().empty());
}

TEST_F(ShowPictureFormTest, DamagedOrHostileFileShowsTheLoadError)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray jpeg;
    {
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        small.save(&buf, "JPG");
    }
    QByteArray hugeBmp(54, '\0');
    hugeBmp[0] = 'B';
    hugeBmp[1] = 'M';
    hugeBmp[14] = 40;
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = '\x7f'; // 0x007f7f7f wide
    hugeBmp[22] = hugeBmp[23] = '\x7f';
    hugeBmp[26] = 1;
    hugeBmp[28] = 24;
    const std::pair<QString, const char *> cases[] = {
        {writeBytes("garbage", QByteArray(500, '\x55')), "x.jpg"},
        {writeBytes("cut", jpeg.left(20)), "x.jpg"},
        {writeBytes("huge", hugeBmp), "x.bmp"},
        {writeBytes("jpeg-as-bmp", jpeg), "x.bmp"},
        {filePath("missing"), "x.jpg"},
    };
    for (const auto &[file, name] : cases) {
        testing_support::PromptRecorder rec;
        TShowPictureForm form;
        EXPECT_FALSE(form.LoadPicture(file, name)) << file.toStdString();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("图形文件装载过程发生错误")}) << file.toStdString();
        EXPECT_EQ(rec.messages().at(0).kind, UserPrompts::Kind::Warning);
        EXPECT_TRUE(form.Image1()->pixmap().isNull());
    }
}

TEST_F(ShowPictureFormTest, ShownFittedAndDraggedWithTheMouse)
{
    TShowPictureForm form;
    ASSERT_TRUE(form.LoadPicture(writeImage("big", {1600, 1200}, "jpg"), "big.jpg"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QLabel *image = form.Image1();
    QLabel *cover = form.Label1();
    const QSize area = form.Panel2()->size();
    ASSERT_LT(area.width(), 1600);
    EXPECT_EQ(image->geometry(), TShowPictureForm::fitPicture({1600, 1200}, area));
    EXPECT_EQ(cover->geometry(), form.Panel2()->rect());

    // Hand cursor over the picture only.
    const QPoint inside = image->geometry().center();
    send(cover, QEvent::MouseMove, inside, Qt::NoButton);
    EXPECT_EQ(cover->cursor().shape(), Qt::PointingHandCursor);
    const QPoint outside(area.width() - 1, area.height() - 1);
    ASSERT_FALSE(image->geometry().contains(outside));
    send(cover, QEvent::MouseMove, outside, Qt::NoButton);
    EXPECT_EQ(cover->cursor().shape(), Qt::ArrowCursor);

    // A drag that starts off the picture moves nothing.
    const QPoint before = image->pos();
    send(cover, QEvent::MouseButtonPress, outside, Qt::LeftButton);
    send(cover, QEvent::MouseMove, outside - QPoint(40, 40), Qt::LeftButton);
    send(cover, QEvent::MouseButtonRelease, outside - QPoint(40, 40), Qt::NoButton);
    EXPECT_EQ(image->pos(), before);

    // A drag on the picture moves it with the mouse until the button is released.
    send(cover, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    send(cover, QEvent::MouseMove, inside + QPoint(30, -20), Qt::LeftButton);
    EXPECT_EQ(image->pos(), before + QPoint(30, -20));
    send(cover, QEvent::MouseButtonRelease, inside + QPoint(30, -20), Qt::NoButton);
    send(cover, QEvent::MouseMove, inside + QPoint(60, 60), Qt::NoButton);
    EXPECT_EQ(image->pos(), before + QPoint(30, -20));
    EXPECT_EQ(image->size(), TShowPictureForm::fitPicture({1600, 1200}, area).size());
}

} // namespace
