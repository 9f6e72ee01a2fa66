#include "frontdesk/dialogs/unt_camera.h"
#include "ui_unt_camera.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/ProgramFolder.h"
#include "frontdesk/dialogs/Capture.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

Tfrm_camera::Tfrm_camera(std::unique_ptr<TCapture> capture, QWidget *parent)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_camera), Capture(std::move(capture))
{
    ui->setupUi(this);
    ui->SpeedButton1->setDefaultAction(ui->atnCancel);
    ui->SpeedButton2->setDefaultAction(ui->atnOK);
    ui->SpeedButton3->setDefaultAction(ui->antCarture);
    connect(ui->atnCancel, &QAction::triggered, this, &QDialog::reject);
    connect(ui->atnOK, &QAction::triggered, this, &QDialog::accept);
    connect(ui->antCarture, &QAction::triggered, this, &Tfrm_camera::Snapshot);
    connect(Capture.get(), &TCapture::frameReady, this, &Tfrm_camera::showPreview);
    applyLanguage();
    Start();
}

Tfrm_camera::~Tfrm_camera()
{
    Capture->Close();
    delete ui;
}

QString Tfrm_camera::Text(const char *key, const QVariantList &args) { return VelText("frm_camera", key, args); }

QString Tfrm_camera::SnapshotFile() { return ProgramFolder::path() + QStringLiteral("Photo/Photo.bmp"); }

QString Tfrm_camera::TakePhoto(QWidget *parent)
{
    Tfrm_camera form(std::make_unique<TCameraCapture>(), parent);
    if (form.exec() != QDialog::Accepted)
        return QString();
    return form.PhotoFileName().trimmed();
}

void Tfrm_camera::Start()
{
    FOpened = Capture->Open(0);
    ui->antCarture->setEnabled(FOpened);
    ui->atnOK->setEnabled(false);
    ui->Panel3->setText(FOpened ? QString() : Text("NoCamera"));
}

void Tfrm_camera::showPreview(const QImage &frame)
{
    ui->Panel3->setPixmap(QPixmap::fromImage(frame).scaled(ui->Panel3->size(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
}

void Tfrm_camera::Snapshot()
{
    ui->atnOK->setEnabled(false);
    // The frame the camera delivered is the photo; what covers the window
    // on the screen has nothing to do with it.
    const QImage frame = Capture->CurrentFrame();
    if (frame.isNull()) {
        ui->lblStatus->setText(Text("NoFrame"));
        return;
    }
    const QString file = SnapshotFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !frame.save(file, "BMP")) {
        DebugLog.SaveError(QStringLiteral("Camera: the photo could not be saved as ") + file);
        ui->lblStatus->setText(Text("NotSaved", {QDir::toNativeSeparators(file)}));
        return;
    }
    FPhotoFileName = file;
    ui->Image1->setPixmap(QPixmap::fromImage(frame).scaled(ui->Image1->size(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
    ui->lblStatus->clear();
    ui->atnOK->setEnabled(true);
    const QSize size = Capture->FrameSize().isValid() ? Capture->FrameSize() : frame.size();
    resize(2 * size.width() + 45, size.height() + ui->CoolBar1->height() + 50);
}
