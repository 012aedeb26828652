// The dialog's logo as the window shows it, at the scale factor this run has (QT_SCALE_FACTOR;
// CTest runs this program at 1, 1.5, 1.75 and 2): enlarged by the whole multiple nearest the
// scale factor, each picture pixel a square of whole device pixels (no smoothing, no dropped
// rows), clear of the status text; and its outlines visible on a light and on a dark palette.
#include "LogoPicture.h"
#include "DialogPictures.h"
#include "DialogRig.h"
#include "ResourceIds.h"

#include <QTest>

#include <cmath>

using namespace dialogtest;

namespace
{

// The dialog as the window system has it, in device pixels, and where the logo's picture
// starts in it.
struct Shot
{
    QImage image;
    QPoint pictureAt;
    double ratio = 1;
};

Shot TakeShot(CLumoUpdate100Dlg& dlg)
{
    auto* logo = dynamic_cast<CLogoPicture*>(dlg.GetDlgItem(IDC_PICTURE));
    Q_ASSERT(logo != nullptr);
    Shot shot;
    const QPixmap window = dlg.grab();
    shot.ratio = window.devicePixelRatio();
    shot.image = window.toImage().convertToFormat(QImage::Format_ARGB32);
    const QPointF corner =
        (logo->PictureRect().topLeft() + logo->mapTo(&dlg, QPoint())) * shot.ratio;
    shot.pictureAt = QPoint(int(std::lround(corner.x())), int(std::lround(corner.y())));
    return shot;
}

// The device pixel that shows picture pixel (x, y) at multiple k.
QRgb Shown(const Shot& shot, int k, int x, int y)
{
    return shot.image.pixel(shot.pictureAt + QPoint(x * k, y * k));
}

QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x1A));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x34));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    return dark;
}

} // namespace

class LogoPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void sharpAtTheNearestWholeMultiple()
    {
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        const Shot shot = TakeShot(*dlg);
        // 1 at scale 1, 2 at 1.5, 1.75 and 2: never smaller than the scale factor asks for.
        const int k = std::max(1, int(std::lround(shot.ratio)));

        auto* logo = dynamic_cast<CLogoPicture*>(dlg->GetDlgItem(IDC_PICTURE));
        const QImage source =
            LoadBitmap(IDB_BITMAP1).toImage().convertToFormat(QImage::Format_ARGB32);
        const QSizeF drawn = logo->PictureRect().size() * shot.ratio;
        QCOMPARE(QSize(int(std::lround(drawn.width())), int(std::lround(drawn.height()))),
                 source.size() * k);
        // Every device pixel of each picture pixel's square has the picture pixel's colour.
        int checked = 0;
        for (int y = 0; y < source.height(); ++y)
        {
            for (int x = 0; x < source.width(); ++x)
            {
                const QRgb want = source.pixel(x, y);
                if (qAlpha(want) != 255)
                {
                    continue;
                }
                for (int dy = 0; dy < k; ++dy)
                {
                    for (int dx = 0; dx < k; ++dx)
                    {
                        const QRgb got =
                            shot.image.pixel(shot.pictureAt + QPoint(x * k + dx, y * k + dy));
                        if (got != want)
                        {
                            QFAIL(qPrintable(
                                QString("picture pixel (%1, %2) shows %3 at device pixel "
                                        "(%4, %5) of its square, not %6")
                                    .arg(x)
                                    .arg(y)
                                    .arg(got, 8, 16)
                                    .arg(dx)
                                    .arg(dy)
                                    .arg(want, 8, 16)));
                        }
                        ++checked;
                    }
                }
            }
        }
        QVERIFY(checked > 1000);
        // The logo stays clear of the status text.
        QVERIFY(!logo->geometry().intersects(dlg->GetDlgItem(IDC_LUMO_UPDATE_STATIC)->geometry()));
    }

    void outlinesStayVisible_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light palette") << false;
        QTest::newRow("dark palette") << true;
    }

    void outlinesStayVisible()
    {
        QFETCH(bool, dark);
        CDialogRig rig(std::nullopt);
        auto dlg = std::make_unique<CLumoUpdate100Dlg>(nullptr, rig.Services());
        if (dark)
        {
            dlg->setPalette(DarkPalette());
        }
        dlg->Create();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        const Shot shot = TakeShot(*dlg);
        const int k = std::max(1, int(std::lround(shot.ratio)));

        // Picture pixel (15, 4) is the top of the screen's outer outline; (0, 0) shows what is
        // behind the picture.
        const QColor background = QColor::fromRgb(Shown(shot, k, 0, 0));
        const QColor outline = QColor::fromRgb(Shown(shot, k, 15, 4));
        QCOMPARE(background, dlg->palette().color(QPalette::Window));
        QVERIFY2(std::abs(outline.lightness() - background.lightness()) >= 128,
                 qPrintable(QString("outline %1 on %2").arg(outline.name(), background.name())));
        if (!dark)
        {
            // On the desktop the picture was drawn for, it is the picture itself.
            QCOMPARE(outline, QColor(Qt::black));
        }
        // Black inside the picture stays black: only the outer outline changes.
        QCOMPARE(QColor::fromRgb(Shown(shot, k, 19, 8)), QColor(Qt::black));
    }
};

QTEST_MAIN(LogoPictureTest)
#include "LogoPictureTest.moc"
