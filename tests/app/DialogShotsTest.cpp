// lumo-dialog-shots as it is run for the documentation's pictures: the picture in the middle of an
// update shows the bar filled as far as the update came, neither empty nor full.
#include "DialogRig.h"

#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace dialogtest;

namespace
{

// How far two colours are apart, summed over red, green and blue.
int Distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

} // namespace

class DialogShotsTest : public QObject
{
    Q_OBJECT

private slots:
    void thePictureOfAnUpdateShowsTheBarPartlyFilled()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess shots;
        shots.start(QStringLiteral(LUMO_DIALOG_SHOTS), {out.path()});
        QVERIFY(shots.waitForFinished(60000));
        const QString printed = QString::fromLocal8Bit(shots.readAllStandardOutput());
        const QByteArray errors = shots.readAllStandardError();
        QCOMPARE(shots.exitStatus(), QProcess::NormalExit);
        QVERIFY2(shots.exitCode() == 0, errors.constData());

        // The bar's place in the picture: the program's dialog is laid out as one made here.
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        const QString units = QStringLiteral("base units %1 x %2 pixels")
                                  .arg(dlg->BaseUnits().x)
                                  .arg(dlg->BaseUnits().y);
        QVERIFY2(printed.contains(units), qPrintable(printed));
        const QRect bar = dlg->Progress()->geometry();

        const QImage picture(out.filePath(QStringLiteral("dialog-updating.png")));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.rect().contains(bar));
        // Along the bar's middle row, inside its frame: the filled part from the left, then the
        // empty groove, whose colour the right end has.
        const int y = bar.center().y();
        const int left = bar.left() + 2;
        const int right = bar.right() - 2;
        const QRgb empty = picture.pixel(right, y);
        int filled = 0;
        for (int x = left; x <= right; ++x)
        {
            filled += Distance(picture.pixel(x, y), empty) > 48 ? 1 : 0;
        }
        const int shown = filled * 100 / (right - left + 1);
        QVERIFY2(filled > 0 && shown < 100, qPrintable(QString::number(filled)));

        // As far as the program says the bar was.
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("bar at (\\d+)%")).match(printed);
        QVERIFY2(said.hasMatch(), qPrintable(printed));
        const int percent = said.captured(1).toInt();
        QVERIFY2(std::abs(shown - percent) <= 3,
                 qPrintable(QStringLiteral("%1% of the bar is filled in the picture, the program "
                                           "says %2%")
                                .arg(shown)
                                .arg(percent)));
    }
};

QTEST_MAIN(DialogShotsTest)
#include "DialogShotsTest.moc"
