/*
 * Loads an image file as a square icon of the style's large icon size (32 pixels without a style),
 * stretched without keeping its aspect ratio, then makes every pixel with the bottom-left pixel's
 * colour fully transparent.
 */
#include "core/dialogs/SharedProcsGui.h"

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <QStyle>

QIcon LoadBitmapAsIcon(const QString &FileName)
{
    QImage image(FileName);
    if (image.isNull())
        return QIcon();
    const int size = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize) : 32;
    image =
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
    // The usual convention of bitmaps: the bottom-left pixel names the transparent colour.
    const QRgb transparent = image.pixel(0, image.height() - 1) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & RGB_MASK) == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QIcon(QPixmap::fromImage(image));
}
