#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

// One video format a camera offers: its frame size and pixel format (the
// pixel format's name as the capture back end calls it).
struct TVideoFormat {
    QSize resolution;
    QString pixelFormat;
    bool operator==(const TVideoFormat &) const = default;
};

// The formats offered for choice: each size and pixel format once (a camera
// lists one entry per frame-rate range), no empty sizes, the largest frames
// first and, for one size, the pixel formats by name.
QList<TVideoFormat> VideoFormatChoices(const QList<TVideoFormat> &formats);

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// One video-capture device as the camera dialog uses it: open it, receive
// its frames, take the current one. The program's backend is the camera of
// Qt Multimedia; tests give frames of their own.
class TCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects the driver at that index; false when there is none or it
    // will not start.
    virtual bool Open(int driverIndex) = 0;
    virtual void Close() = 0;
    // The frame size the device reports (empty before the first frame).
    virtual QSize FrameSize() const = 0;
    // A copy of the last frame received; null before the first.
    virtual QImage CurrentFrame() const = 0;
    // The formats the open device offers (none while closed), and the one
    // it delivers now.
    virtual QList<TVideoFormat> VideoFormats() const { return {}; }
    virtual TVideoFormat CurrentFormat() const { return {}; }
    // Makes the device deliver that format; false when it offers no such one.
    virtual bool SetVideoFormat(const TVideoFormat &format)
    {
        Q_UNUSED(format);
        return false;
    }

signals:
    // A new frame for the preview.
    void frameReady(const QImage &frame);
};

// The cameras of the computer through Qt Multimedia.
class TCameraCapture : public TCapture {
    Q_OBJECT
public:
    explicit TCameraCapture(QObject *parent = nullptr);
    ~TCameraCapture() override;

    bool Open(int driverIndex) override;
    void Close() override;
    QSize FrameSize() const override;
    QImage CurrentFrame() const override { return FFrame; }
    QList<TVideoFormat> VideoFormats() const override;
    TVideoFormat CurrentFormat() const override;
    bool SetVideoFormat(const TVideoFormat &format) override;

    // Each camera's name, in driver order.
    static QStringList FindVideoDevice();

private:
    void takeFrame(const QVideoFrame &frame);

    std::unique_ptr<QMediaCaptureSession> FSession;
    std::unique_ptr<QCamera> FCamera;
    std::unique_ptr<QVideoSink> FSink;
    QImage FFrame;
};
