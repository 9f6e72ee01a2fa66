#include "frontdesk/dialogs/Capture.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

TCameraCapture::TCameraCapture(QObject *parent) : TCapture(parent) {}

TCameraCapture::~TCameraCapture() { Close(); }

QStringList TCameraCapture::FindVideoDevice()
{
    QStringList names;
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras)
        names.append(camera.description());
    return names;
}

bool TCameraCapture::Open(int driverIndex)
{
    Close();
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (driverIndex < 0 || driverIndex >= cameras.size())
        return false;
    FCamera = std::make_unique<QCamera>(cameras[driverIndex]);
    FSink = std::make_unique<QVideoSink>();
    FSession = std::make_unique<QMediaCaptureSession>();
    FSession->setCamera(FCamera.get());
    FSession->setVideoSink(FSink.get());
    connect(FSink.get(), &QVideoSink::videoFrameChanged, this, &TCameraCapture::takeFrame);
    FCamera->start();
    if (FCamera->error() != QCamera::NoError) {
        Close();
        return false;
    }
    return true;
}

void TCameraCapture::Close()
{
    if (FCamera)
        FCamera->stop();
    FSession.reset();
    FSink.reset();
    FCamera.reset();
}

QSize TCameraCapture::FrameSize() const
{
    if (!FFrame.isNull())
        return FFrame.size();
    return FCamera ? FCamera->cameraFormat().resolution() : QSize();
}

void TCameraCapture::takeFrame(const QVideoFrame &frame)
{
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    FFrame = image;
    emit frameReady(FFrame);
}
