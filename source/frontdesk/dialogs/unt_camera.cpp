/*
 * Runs the camera dialog: the constructor wires the toolbar actions and the capture's frameReady
 * signal, then Start opens camera 0 and builds the video-format menu. Each delivered frame is
 * scaled into the preview panel. Snapshot takes the capture's current frame, writes it as BMP to
 * SnapshotFile and only then enables OK. TakePhoto runs the dialog modally with a TCameraCapture.
 * The destructor closes the capture.
 */
#include "frontdesk/dialogs/unt_camera.h"
#include "ui_unt_camera.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/ProgramFolder.h"
#include "frontdesk/dialogs/Capture.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>

Tfrm_camera::Tfrm_camera(std::unique_ptr<TCapture> capture, QWidget *parent)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_camera), Capture(std::move(capture))
{
    ui->setupUi(this);
    // The buttons take their actions through setDefaultAction, so enabling or disabling an action
    // also does that to its button.
    ui->SpeedButton1->setDefaultAction(ui->atnCancel);
    ui->SpeedButton2->setDefaultAction(ui->atnOK);
    ui->SpeedButton3->setDefaultAction(ui->antCarture);
    ui->SpeedButton4->setDefaultAction(ui->atnVideoFormat);
    FFormatMenu = new QMenu(this);
    FFormatMenu->setObjectName(QStringLiteral("VideoFormatMenu"));
    ui->SpeedButton4->setMenu(FFormatMenu);
    connect(ui->atnCancel, &QAction::triggered, this, &QDialog::reject);
    connect(ui->atnOK, &QAction::triggered, this, &QDialog::accept);
    connect(ui->antCarture, &QAction::triggered, this, &Tfrm_camera::Snapshot);
    // Connected before Start opens the camera.
    connect(Capture.get(), &TCapture::frameReady, this, &Tfrm_camera::showPreview);
    applyLanguage();
    Start();
}

Tfrm_camera::~Tfrm_camera() { Capture->Close(); }

QString Tfrm_camera::Text(const char *key, const QVariantList &args) { return VelText("frm_camera", key, args); }

QString Tfrm_camera::SnapshotFile() { return ProgramFolder::path() + QStringLiteral("Photo/Photo.bmp"); }

QString Tfrm_camera::TakePhoto(QWidget *parent)
{
    Tfrm_camera form(std::make_unique<TCameraCapture>(), parent);
    if (form.exec() != QDialog::Accepted)
        return QString();
    // OK is enabled only after a snapshot is saved, so an accepted dialog returns that snapshot's
    // file.
    return form.PhotoFileName().trimmed();
}

void Tfrm_camera::Start()
{
    // Device 0 is opened. When the open fails, the snapshot action stays disabled and the format
    // list is empty.
    FOpened = Capture->Open(0);
    ui->antCarture->setEnabled(FOpened);
    fillFormatMenu();
    ui->atnVideoFormat->setEnabled(FOpened && !FFormats.isEmpty());
    // OK waits for a saved snapshot.
    ui->atnOK->setEnabled(false);
    ui->Panel3->setText(FOpened ? QString() : Text("NoCamera"));
}

void Tfrm_camera::showPreview(const QImage &frame)
{
    ui->Panel3->setPixmap(
        QPixmap::fromImage(frame).scaled(ui->Panel3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void Tfrm_camera::Snapshot()
{
    // OK is disabled first, so a failed snapshot leaves OK off even after an earlier success;
    // FPhotoFileName still holds the earlier name.
    ui->atnOK->setEnabled(false);
    // The frame the camera delivered is the photo; what covers the window
    // on the screen has nothing to do with it.
    const QImage frame = Capture->CurrentFrame();
    if (frame.isNull()) {
        ui->lblStatus->setText(Text("NoFrame"));
        return;
    }
    const QString file = SnapshotFile();
    // mkpath creates the Photo folder when it is missing. A failure to create the folder or to
    // save the file is logged and shown in the status line.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !frame.save(file, "BMP")) {
        DebugLog.SaveError(QStringLiteral("Camera: the photo could not be saved as ") + file);
        ui->lblStatus->setText(Text("NotSaved", {QDir::toNativeSeparators(file)}));
        return;
    }
    FPhotoFileName = file;
    ui->Image1->setPixmap(
        QPixmap::fromImage(frame).scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->lblStatus->clear();
    ui->atnOK->setEnabled(true);
    const QSize size = Capture->FrameSize().isValid() ? Capture->FrameSize() : frame.size();
    // For example, a 640x480 frame makes the window 1325 wide (two frames side by side plus 45)
    // and 480 plus the toolbar height plus 50 tall.
    resize(2 * size.width() + 45, size.height() + ui->CoolBar1->height() + 50);
}

void Tfrm_camera::fillFormatMenu()
{
    // A closed camera gives no formats, and so no menu entries.
    FFormats = FOpened ? VideoFormatChoices(Capture->VideoFormats()) : QList<TVideoFormat>();
    FFormatMenu->clear();
    // The action group makes the entries exclusive, so only one check mark shows at a time.
    auto *group = new QActionGroup(FFormatMenu);
    const TVideoFormat current = Capture->CurrentFormat();
    const QStringList items = VideoFormatItems();
    for (int i = 0; i < items.size(); ++i) {
        QAction *item = FFormatMenu->addAction(items[i]);
        item->setCheckable(true);
        // items is built from FFormats in the same order, so index i names the same format in
        // both. The capture's current format starts checked.
        item->setChecked(FFormats[i] == current);
        group->addAction(item);
        // i is captured by value, so each entry chooses its own format.
        connect(item, &QAction::triggered, this, [this, i] { ChooseVideoFormat(i); });
    }
}

QStringList Tfrm_camera::VideoFormatItems() const
{
    QStringList items;
    for (const TVideoFormat &format : FFormats)
        items << Text("FormatItem", {format.resolution.width(), format.resolution.height(), format.pixelFormat});
    return items;
}

bool Tfrm_camera::ChooseVideoFormat(int index)
{
    // An index out of range returns false and changes nothing.
    if (index < 0 || index >= FFormats.size())
        return false;
    // A format the capture refuses is reported in the status line and returns false.
    if (!Capture->SetVideoFormat(FFormats[index])) {
        ui->lblStatus->setText(Text("FormatRefused"));
        return false;
    }
    ui->lblStatus->clear();
    const QList<QAction *> items = FFormatMenu->actions();
    // Setting the check here means a direct call to this method, not only a menu click, moves the
    // check mark.
    if (index < items.size())
        items[index]->setChecked(true);
    return true;
}
