#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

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

    // Each camera's name, in driver order.
    static QStringList FindVideoDevice();

private:
    void takeFrame(const QVideoFrame &frame);

    std::unique_ptr<QMediaCaptureSession> FSession;
    std::unique_ptr<QCamera> FCamera;
    std::unique_ptr<QVideoSink> FSink;
    QImage FFrame;
};
