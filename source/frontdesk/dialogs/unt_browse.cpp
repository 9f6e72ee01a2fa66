/*
 * Shows a decoded photo in a modal dialog sized to the picture, but no larger than nine tenths of
 * the screen's available area. ShowPhoto decodes the bytes first and reports an unreadable picture
 * instead of opening the dialog.
 */
#include "frontdesk/dialogs/unt_browse.h"
#include "ui_unt_browse.h"

#include "core/Language.h"
#include "core/dialogs/MessageBoxes.h"

#include <QPixmap>
#include <QScreen>

Tfrm_photobrowse::Tfrm_photobrowse(const QImage &picture, QWidget *parent)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_photobrowse)
{
    ui->setupUi(this);
    ui->Image1->setPixmap(QPixmap::fromImage(picture));
    ui->Image1->adjustSize();
    applyLanguage();
    // For example, a 3000x2000 picture on a 1920x1080 available area gives a 1728x972 window,
    // because boundedTo takes the smaller value of each dimension.
    QSize size = ui->Image1->size();
    if (const QScreen *display = screen())
        size = size.boundedTo(display->availableGeometry().size() * 9 / 10);
    resize(size);
}

Tfrm_photobrowse::~Tfrm_photobrowse() = default;

QSize Tfrm_photobrowse::pictureSize() const { return ui->Image1->size(); }

void Tfrm_photobrowse::ShowPhoto(QWidget *parent, const QByteArray &picture)
{
    const QImage image = QImage::fromData(picture);
    if (image.isNull()) {
        InformBox(parent, VelText("frm_photobrowse", "Unreadable"));
        return;
    }
    Tfrm_photobrowse form(image, parent);
    form.exec();
}
