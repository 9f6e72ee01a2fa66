// The pictures that ship with the program: drawn into the program folder
// under the names and formats the program loads, each a picture of its
// own, never over a hotel's own file; bitmaps keep a transparent corner.

#include "core/ProgramFolder.h"
#include "core/dialogs/PictureFiles.h"
#include "core/dialogs/SharedProcsGui.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Pixels that are neither transparent nor the white of a bitmap's background.
int drawnPixels(const QImage &image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0 && (pixel & RGB_MASK) != 0xFFFFFF)
                ++drawn;
        }
    return drawn;
}

}

class TestPictureFiles : public QObject {
    Q_OBJECT
private slots:
    void everyPictureDrawnInItsFormat();
    void ownPicturesStay();
};

void TestPictureFiles::everyPictureDrawnInItsFormat()
{
    TempProgramFolder home;
    QString error;
    QVERIFY2(PictureFiles::InstallDefaultPictures(&error), qPrintable(error));
    const QList<PictureFiles::Picture> pictures = PictureFiles::shipped();
    QCOMPARE(pictures.size(), 23);   // program icon, door button, 17 grid icons, 4 tree bitmaps
    QSet<QByteArray> seen;
    for (const PictureFiles::Picture &picture : pictures) {
        const QString path = ProgramFolder::path() + picture.file;
        QImageReader reader(path);
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        QCOMPARE(reader.format(), suffix);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(picture.file));
        QCOMPARE(image.size(), QSize(picture.size, picture.size));
        // A picture, not a blank square, and not another one's copy.
        QVERIFY2(drawnPixels(image) > picture.size * picture.size / 8, qPrintable(picture.file));
        const QByteArray bits(reinterpret_cast<const char *>(image.convertToFormat(QImage::Format_ARGB32).constBits()),
                              image.width() * image.height() * 4);
        QVERIFY2(!seen.contains(bits), qPrintable(picture.file));
        seen.insert(bits);
        if (suffix == "bmp") {
            // The bottom-left pixel is the background, shown transparent.
            QCOMPARE(image.pixel(0, image.height() - 1) & RGB_MASK, QRgb(0xFFFFFF));
            const QImage shown = LoadBitmapAsIcon(path).pixmap(picture.size).toImage();
            QCOMPARE(qAlpha(shown.pixel(0, shown.height() - 1)), 0);
        } else {
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
    }
    QVERIFY(!PictureFiles::ProgramIcon().isNull());
    QVERIFY(!PictureFiles::ProgramIcon().pixmap(22).isNull());
}

void TestPictureFiles::ownPicturesStay()
{
    TempProgramFolder home;
    home.writeFile(QStringLiteral("pic/build/siDirty.ico"), "the hotel's own");
    QVERIFY(PictureFiles::InstallDefaultPictures());
    QFile own(home.file(QStringLiteral("pic/build/siDirty.ico")));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("the hotel's own"));
    QVERIFY(QFileInfo::exists(home.file(QStringLiteral("pic/build/siBad.ico"))));

    // Without a readable HLS.ICO the drawing built into the program serves.
    home.writeFile(QStringLiteral("pic/HLS.ICO"), "broken");
    QVERIFY(!PictureFiles::ProgramIcon().isNull());
}

QTEST_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
