/*
 * Writes the program's default pictures into the program folder from drawings built into the
 * resource file, and hands out icons from the same drawings. shipped lists each drawing with its
 * target file and pixel size. InstallDefaultPictures registers the resources once and runs install
 * for each picture; install skips existing files, renders the drawing at its size, flattens
 * bitmaps onto white and saves in the format the file's suffix names. ProgramIcon and Drawing read
 * the resources directly when no file serves.
 */
#include "core/dialogs/PictureFiles.h"

#include "core/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

// Outside any namespace, as the resource's registration must be.
static void initResources()
{
    // A function-local static is initialised once, so the resource is registered only on the first
    // call, whichever entry point makes it.
    static const bool done = [] {
        Q_INIT_RESOURCE(PictureResources);
        return true;
    }();
    (void)done;
}

namespace {

QString drawingPath(const QString &name) { return QStringLiteral(":/pictures/") + name; }

// Bitmaps have no transparency: they are drawn on white, the colour of their
// bottom-left pixel, which the program takes as transparent.
QImage onWhite(const QImage &image)
{
    // RGB32 has no alpha channel, so transparent parts of the drawing come out white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

bool install(const PictureFiles::Picture &picture, QString *error)
{
    const QString target = ProgramFolder::path() + picture.file;
    // An existing file is left as it is and counts as success.
    if (QFileInfo::exists(target))
        return true;
    QImageReader reader(drawingPath(picture.drawing));
    // The drawing is rendered directly at size by size pixels rather than scaled after reading.
    reader.setScaledSize(QSize(picture.size, picture.size));
    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("%1: %2").arg(picture.drawing, reader.errorString());
        return false;
    }
    // The suffix, lower-cased, names the writer format: pic/HLS.ICO gives ico.
    const QByteArray format = QFileInfo(picture.file).suffix().toLower().toLatin1();
    if (format == "bmp")
        image = onWhite(image);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    QImageWriter writer(&file, format);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial picture.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target),
                                              writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                                           : file.errorString());
        return false;
    }
    return true;
}

}

namespace PictureFiles {

QList<Picture> shipped()
{
    QList<Picture> pictures{{QStringLiteral("HLS.svg"), QStringLiteral("pic/HLS.ICO"), 64},
                            {QStringLiteral("bmpbtndoor.svg"), QStringLiteral("pic/build/bmpbtndoor.bmp"), 32}};
    // Each name gives a drawing Name.svg and a 16-pixel file pic/build/Name.ico.
    for (const char *icon : {"CheckIn", "siBooked", "siReserved", "siDirty", "siBad", "siNormal", "siExpiry",
                             "Onlinerror", "Online", "OpenDoor", "CloseDoor", "KeyOpenDoor", "CardOpenDoor",
                             "AlwaysOpenDoor", "Switchon", "Switchoff", "Switchdisconnect"})
        pictures.append({QLatin1String(icon) + QStringLiteral(".svg"),
                         QStringLiteral("pic/build/") + QLatin1String(icon) + QStringLiteral(".ico"), 16});
    // The room tree's bitmaps, under the names (and letter case) it asks for.
    for (const char *bitmap : {"tviNode.bmp", "tvAllState.BMP", "tviBuilding.BMP", "tviFloor.BMP"})
        pictures.append({QFileInfo(QLatin1String(bitmap)).completeBaseName() + QStringLiteral(".svg"),
                         QStringLiteral("pic/build/") + QLatin1String(bitmap), 16});
    // 23 pictures in all: two single entries, 17 icons and four bitmaps; a bitmap's drawing drops
    // the file extension, so tvAllState.BMP is drawn from tvAllState.svg.
    return pictures;
}

bool InstallDefaultPictures(QString *error)
{
    initResources();
    QStringList problems;
    for (const Picture &picture : shipped()) {
        QString problem;
        // A failure is collected and the loop goes on with the next picture.
        if (!install(picture, &problem))
            problems.append(problem);
    }
    if (error)
        *error = problems.join(QLatin1Char('\n'));
    return problems.isEmpty();
}

QIcon ProgramIcon()
{
    const QString file = ProgramFolder::path() + QStringLiteral("pic/HLS.ICO");
    QIcon icon;
    if (QFileInfo::exists(file))
        icon = QIcon(file);
    // A missing file, or one from which no icon size can be read, falls back to the built-in
    // drawing.
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        initResources();
        icon = QIcon(drawingPath(QStringLiteral("HLS.svg")));
    }
    return icon;
}

QIcon Drawing(const QString &name)
{
    initResources();
    const QString path = drawingPath(name);
    // An unknown name gives a null icon rather than an icon that points at a missing file.
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

}
