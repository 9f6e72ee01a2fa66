#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include "frontdesk/dialogs/Capture.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QMenu;

namespace Ui {
class Tfrm_camera;
}

// The camera dialog: the camera's preview on the left, the snapshot on the
// right. Snapshot keeps the frame the camera delivered, shows it and saves
// it as Photo.bmp in the folder Photo of the program folder (every snapshot
// overwrites it); OK is enabled once a snapshot is saved. Without a camera
// the preview says so and only OK and Cancel work. The video-format button
// offers the formats the camera itself has (frame size and pixel format).
class Tfrm_camera : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_camera(std::unique_ptr<TCapture> capture, QWidget *parent = nullptr);
    ~Tfrm_camera() override;

    // Takes a photo with the computer's camera; the file of the snapshot
    // when the operator confirmed one, else empty.
    static QString TakePhoto(QWidget *parent);

    // The file of the last successful snapshot; empty before.
    QString PhotoFileName() const { return FPhotoFileName; }
    bool cameraOpen() const { return FOpened; }

    // Photo/Photo.bmp of the program folder.
    static QString SnapshotFile();

    static QString Text(const char *key, const QVariantList &args = {});

    void Snapshot();

    // The video-format button's entries, in order, and the choice of one.
    QStringList VideoFormatItems() const;
    bool ChooseVideoFormat(int index);

private:
    void fillFormatMenu();
    void Start();
    void showPreview(const QImage &frame);

    std::unique_ptr<Ui::Tfrm_camera> ui;
    std::unique_ptr<TCapture> Capture;
    QString FPhotoFileName;
    bool FOpened = false;
    QList<TVideoFormat> FFormats;
    QMenu *FFormatMenu = nullptr;
};
