/*
 * Converts personnel photos between images, stored JPEG bytes and a label's pixmap, and asks for
 * and reads picture files; read passes each file through jpeg and fromJpeg.
 */
#include "records/dialogs/PersonPhoto.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace PersonPhoto {

QByteArray jpeg(const QImage &image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

QImage fromJpeg(const QByteArray &bytes) { return bytes.isEmpty() ? QImage() : QImage::fromData(bytes); }

void show(QLabel *view, const QImage &image)
{
    view->setPixmap(
        image.isNull() ? QPixmap()
                       : QPixmap::fromImage(image).scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QString chooseFile(QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("*.JPG (*.jpg *.JPG);;*.BMP (*.bmp *.BMP)"));
}

QImage read(const QString &path)
{
    const QImage image = QImageReader(path).read();
    // A BMP or JPG is encoded to JPEG and decoded again, so the image shown already carries the
    // JPEG loss it will have once stored.
    return image.isNull() ? image : fromJpeg(jpeg(image));
}

}
