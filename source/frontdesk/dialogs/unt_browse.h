#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QByteArray>
#include <QImage>
#include <memory>

namespace Ui {
class Tfrm_photobrowse;
}

// Shows one photo at its natural size; the window takes the picture's size
// (within the screen, scrolling beyond it).
class Tfrm_photobrowse : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_photobrowse(const QImage &picture, QWidget *parent = nullptr);
    ~Tfrm_photobrowse() override;

    // Shows a stored photo (JPEG or any format Qt reads) modally; a picture
    // that cannot be read is said so.
    static void ShowPhoto(QWidget *parent, const QByteArray &picture);

    QSize pictureSize() const;

private:
    std::unique_ptr<Ui::Tfrm_photobrowse> ui;
};
