#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QLabel;
class QWidget;

// The photo of an operator or a staff member, as the personnel editors
// show, load and store it (JPEG in the database).
namespace PersonPhoto {

// The image as JPEG; empty for no image.
QByteArray jpeg(const QImage &image);
// The stored JPEG as an image; null for none.
QImage fromJpeg(const QByteArray &bytes);
// Shows the image scaled into the label (cleared for a null image).
void show(QLabel *view, const QImage &image);
// Asks for a picture file (JPG or BMP); empty when none was chosen.
QString chooseFile(QWidget *parent);
// The picture of a file, kept as it would be stored; null when unreadable.
QImage read(const QString &path);

}
