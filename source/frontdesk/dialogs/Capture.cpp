/*
 * Reaches the computer's cameras through Qt Multimedia. Open builds the camera, sink and session
 * and routes each frame to takeFrame, which keeps it as an image and emits it; Close tears them
 * down. TVideoFormat drops the frame rate, so VideoFormatChoices merges entries and SetVideoFormat
 * picks among them.
 */
#include "frontdesk/dialogs/Capture.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <optional>

QList<TVideoFormat> VideoFormatChoices(const QList<TVideoFormat> &formats)
{
    QList<TVideoFormat> choices;
    for (const TVideoFormat &format : formats)
        if (!format.resolution.isEmpty() && !choices.contains(format))
            choices.append(format);
    // The largest area comes first: 1280x720 (921600 pixels) comes before 1024x768 (786432). At
    // equal area, the wider frame comes first.
    std::stable_sort(choices.begin(), choices.end(), [](const TVideoFormat &a, const TVideoFormat &b) {
        // 64-bit, so a large width times height cannot overflow int.
        const qint64 areaA = qint64(a.resolution.width()) * a.resolution.height();
        const qint64 areaB = qint64(b.resolution.width()) * b.resolution.height();
        if (areaA != areaB)
            return areaA > areaB;
        if (a.resolution.width() != b.resolution.width())
            return a.resolution.width() > b.resolution.width();
        return a.pixelFormat < b.pixelFormat;
    });
    return choices;
}

namespace {

TVideoFormat formatOf(const QCameraFormat &format)
{
    return {format.resolution(), QVideoFrameFormat::pixelFormatToString(format.pixelFormat())};
}

}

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
    // Closed first so reopening releases the previous camera; a bad index then leaves nothing
    // open.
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
    // The session goes before the sink and camera it was given. FFrame is kept, so CurrentFrame
    // still returns the last frame after closing.
    FSession.reset();
    FSink.reset();
    FCamera.reset();
}

QSize TCameraCapture::FrameSize() const
{
    // Before any frame, this is the size of the camera's chosen format; closed and without a
    // frame, it is an empty size.
    if (!FFrame.isNull())
        return FFrame.size();
    return FCamera ? FCamera->cameraFormat().resolution() : QSize();
}

void TCameraCapture::takeFrame(const QVideoFrame &frame)
{
    const QImage image = frame.toImage();
    // Frames that do not convert are dropped, and the previous one is kept.
    if (image.isNull())
        return;
    FFrame = image;
    emit frameReady(FFrame);
}

QList<TVideoFormat> TCameraCapture::VideoFormats() const
{
    QList<TVideoFormat> formats;
    if (FCamera)
        for (const QCameraFormat &format : FCamera->cameraDevice().videoFormats())
            formats.append(formatOf(format));
    return formats;
}

TVideoFormat TCameraCapture::CurrentFormat() const
{
    return FCamera ? formatOf(FCamera->cameraFormat()) : TVideoFormat();
}

bool TCameraCapture::SetVideoFormat(const TVideoFormat &format)
{
    if (!FCamera)
        return false;
    // Of the entries with that size and pixel format, the fastest.
    std::optional<QCameraFormat> chosen;
    for (const QCameraFormat &offered : FCamera->cameraDevice().videoFormats())
        if (formatOf(offered) == format && (!chosen || offered.maxFrameRate() > chosen->maxFrameRate()))
            chosen = offered;
    // False when closed or when nothing matches; the camera keeps its format.
    if (!chosen)
        return false;
    FCamera->setCameraFormat(*chosen);
    // The next frame has the new size; the old one no longer tells it.
    FFrame = QImage();
    return true;
}
