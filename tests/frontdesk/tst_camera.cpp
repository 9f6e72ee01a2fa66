// The camera dialog over a capture device of the test's own (this machine
// has no camera), the real camera backend without one, and the photo viewer.

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/dialogs/Capture.h"
#include "frontdesk/dialogs/unt_browse.h"
#include "frontdesk/dialogs/unt_camera.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

// Frames of one colour, a new one on request.
class TestCapture : public TCapture {
public:
    explicit TestCapture(bool opens = true) : FOpens(opens) {}
    bool Open(int) override { return FOpens; }
    // Each call only increments closes; the device itself does nothing on close.
    void Close() override { ++closes; }
    // Reports 640x480 until a frame exists, then the size of the stored frame. deliver also makes
    // 640x480 frames, so the dialog sees one size throughout.
    QSize FrameSize() const override { return FFrame.isNull() ? QSize(640, 480) : FFrame.size(); }
    // Returns a null image until deliver has run, which is the state noFrameNoPhoto relies on.
    QImage CurrentFrame() const override { return FFrame; }
    QList<TVideoFormat> VideoFormats() const override { return formats; }
    TVideoFormat CurrentFormat() const override { return current; }
    // Accepts a format only when it is one of the listed formats and refuseFormats is off. On
    // refusal, current keeps its old value, which videoFormatButton checks after ChooseVideoFormat
    // fails.
    bool SetVideoFormat(const TVideoFormat &format) override
    {
        if (!formats.contains(format) || refuseFormats)
            return false;
        current = format;
        return true;
    }
    // Public so a test can set the offered formats, the current one and the refusal before handing
    // the device to the dialog.
    QList<TVideoFormat> formats;
    TVideoFormat current;
    bool refuseFormats = false;
    // Replaces the stored frame with a solid 640x480 image and emits frameReady with it. The
    // dialog thus gets the frame as it would from a device, and CurrentFrame returns the same
    // image afterwards.
    void deliver(const QColor &colour)
    {
        FFrame = QImage(640, 480, QImage::Format_RGB32);
        FFrame.fill(colour);
        emit frameReady(FFrame);
    }
    int closes = 0;

private:
    bool FOpens;
    QImage FFrame;
};

// Every delivered frame is one colour, so the centre pixel of a 640x480 file is enough to tell
// which frame was saved.
QColor colourIn(const QString &file) { return QImage(file).pixelColor(320, 240); }

}

class TestCamera : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void snapshotsKeepTheCapturedFrame();
    void noFrameNoPhoto();
    void withoutACameraItSaysSo();
    void viewerShowsThePictureAtItsSize();
    void formatChoices_data();
    void formatChoices();
    void videoFormatButton();
};

// The comparisons below look up dialog texts through Tfrm_camera::Text, so the language resources
// are registered and ID 1033 is selected before any test runs.
void TestCamera::initTestCase()
{
    RegisterLanguageResources();
    VelLang.SetLanguageID(1033);
}

// Two snapshots overwrite Photo/Photo.bmp (the folder made at the first);
// the file holds the frame the camera gave, not what covers the window.
void TestCamera::snapshotsKeepTheCapturedFrame()
{
    TempProgramFolder folder;
    auto owned = std::make_unique<TestCapture>();
    // A raw pointer is kept before ownership moves into the dialog, so the test can still push
    // frames into the device the dialog owns.
    TestCapture *capture = owned.get();
    Tfrm_camera form(std::move(owned));
    auto *ok = form.findChild<QAction *>(QStringLiteral("atnOK"));
    auto *snapshot = form.findChild<QAction *>(QStringLiteral("antCarture"));
    // The device opens, so snapshots are allowed at once. OK stays off until a photo has been
    // kept.
    QVERIFY(snapshot->isEnabled());
    QVERIFY(!ok->isEnabled());

    capture->deliver(Qt::red);
    snapshot->trigger();
    const QString photo = folder.file(QStringLiteral("Photo/Photo.bmp"));
    QCOMPARE(form.PhotoFileName(), photo);
    QCOMPARE(colourIn(photo), QColor(Qt::red));
    QVERIFY(ok->isEnabled());
    // The form widens to twice the 640-pixel frame width plus 45, that is 2 * 640 + 45 = 1325.
    QCOMPARE(form.width(), 2 * 640 + 45);
    QVERIFY(!namedChild<QLabel>(form, "Image1")->pixmap().isNull());

    // A second frame of another colour proves that the same file is rewritten rather than left
    // from the first snapshot.
    capture->deliver(Qt::blue);
    snapshot->trigger();
    QCOMPARE(form.PhotoFileName(), photo);
    QCOMPARE(colourIn(photo), QColor(Qt::blue));
}

// Before the camera has given a frame there is nothing to keep: OK stays
// disabled and no file is written.
void TestCamera::noFrameNoPhoto()
{
    TempProgramFolder folder;
    // No frame is ever delivered here, so the snapshot finds only the null image.
    Tfrm_camera form(std::make_unique<TestCapture>());
    form.findChild<QAction *>(QStringLiteral("antCarture"))->trigger();
    QVERIFY(form.PhotoFileName().isEmpty());
    QVERIFY(!form.findChild<QAction *>(QStringLiteral("atnOK"))->isEnabled());
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("Photo/Photo.bmp"))));
    QCOMPARE(namedChild<QLabel>(form, "lblStatus")->text(), Tfrm_camera::Text("NoFrame"));
}

// This machine has no camera: the real backend opens nothing and the dialog
// says so; Cancel still closes it.
void TestCamera::withoutACameraItSaysSo()
{
    TempProgramFolder folder;
    // The real-backend round needs a machine where no device is found. Where one exists, that
    // round is skipped and only the failing fake runs.
    const bool hasCamera = !TCameraCapture::FindVideoDevice().isEmpty();
    for (bool real : {false, true}) {
        if (real && hasCamera)
            continue;
        // The TCameraCapture pointer is converted explicitly so that both arms of the conditional
        // have the same type.
        std::unique_ptr<TCapture> capture =
            real ? std::unique_ptr<TCapture>(std::make_unique<TCameraCapture>()) : std::make_unique<TestCapture>(false);
        Tfrm_camera form(std::move(capture));
        QVERIFY(!form.cameraOpen());
        QVERIFY(!form.findChild<QAction *>(QStringLiteral("antCarture"))->isEnabled());
        QCOMPARE(namedChild<QLabel>(form, "Panel3")->text(), Tfrm_camera::Text("NoCamera"));
        // Guards against the previous comparison passing merely because both texts are empty.
        QVERIFY(!Tfrm_camera::Text("NoCamera").isEmpty());
        form.findChild<QAction *>(QStringLiteral("atnCancel"))->trigger();
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }
}

void TestCamera::viewerShowsThePictureAtItsSize()
{
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The viewer gets a 200x150 picture; both the picture size and the window size must match it
    // exactly.
    Tfrm_photobrowse viewer(picture);
    QCOMPARE(viewer.pictureSize(), QSize(200, 150));
    QCOMPARE(viewer.size(), QSize(200, 150));
}

// Registers the list type so QTest can carry it in a data column.
Q_DECLARE_METATYPE(QList<TVideoFormat>)

void TestCamera::formatChoices_data()
{
    using L = QList<TVideoFormat>;
    const TVideoFormat vga{{640, 480}, QStringLiteral("YUYV")};
    const TVideoFormat vgaJpeg{{640, 480}, QStringLiteral("Jpeg")};
    const TVideoFormat hd{{1280, 720}, QStringLiteral("YUYV")};
    const TVideoFormat small{{320, 240}, QStringLiteral("YUYV")};
    QTest::addColumn<L>("offered");
    QTest::addColumn<L>("choices");
    QTest::newRow("none") << L{} << L{};
    // Choices are ordered by size, largest first: 1280x720, then 640x480, then 320x240.
    QTest::newRow("largest first") << L{small, hd, vga} << L{hd, vga, small};
    // Repeats of the same size and pixel format collapse to one entry each, leaving the two
    // distinct ones.
    QTest::newRow("one per size and pixel format") << L{vga, hd, vga, vga} << L{hd, vga};
    // For one size, pixel formats are ordered by name, so "Jpeg" precedes "YUYV".
    QTest::newRow("pixel formats of one size by name") << L{vga, vgaJpeg} << L{vgaJpeg, vga};
    // A 0x0 entry is dropped, and only the real size remains.
    QTest::newRow("empty sizes left out") << L{TVideoFormat{{0, 0}, QStringLiteral("YUYV")}, small} << L{small};
}

void TestCamera::formatChoices()
{
    QFETCH(QList<TVideoFormat>, offered);
    QFETCH(QList<TVideoFormat>, choices);
    QCOMPARE(VideoFormatChoices(offered), choices);
}

// The button lists the camera's own formats with the current one ticked and
// makes the camera deliver the one chosen; without a camera it is off.
void TestCamera::videoFormatButton()
{
    TempProgramFolder folder;
    auto owned = std::make_unique<TestCapture>();
    TestCapture *capture = owned.get();
    // The device offers 320x240 first and 640x480 second, and 320x240 is the current format.
    capture->formats = {{{320, 240}, QStringLiteral("YUYV")}, {{640, 480}, QStringLiteral("YUYV")}};
    capture->current = capture->formats[0];
    Tfrm_camera form(std::move(owned));
    QVERIFY(form.findChild<QAction *>(QStringLiteral("atnVideoFormat"))->isEnabled());
    // Items follow the choice order, 640x480 before 320x240, which is the reverse of the device's
    // own list.
    QCOMPARE(form.VideoFormatItems(),
             QStringList({Tfrm_camera::Text("FormatItem", {640, 480, QStringLiteral("YUYV")}),
                          Tfrm_camera::Text("FormatItem", {320, 240, QStringLiteral("YUYV")})}));
    // Ensures the item text really carries its arguments; otherwise two equal texts could pass the
    // comparison above.
    QVERIFY(form.VideoFormatItems()[0].contains(QStringLiteral("640")));
    auto *menu = form.findChild<QMenu *>(QStringLiteral("VideoFormatMenu"));
    QCOMPARE(menu->actions().size(), 2);
    // Menu entry 1 is 320x240, the current format, so it is the ticked one.
    QVERIFY(menu->actions()[1]->isChecked());
    // Menu entry 0 is 640x480, which is formats[1] of the device. Triggering it must switch the
    // device and move the tick.
    menu->actions()[0]->trigger();
    QCOMPARE(capture->current, capture->formats[1]);
    QVERIFY(menu->actions()[0]->isChecked());

    // From here SetVideoFormat refuses. The dialog reports FormatRefused and the device keeps
    // 640x480.
    capture->refuseFormats = true;
    QVERIFY(!form.ChooseVideoFormat(1));
    QCOMPARE(namedChild<QLabel>(form, "lblStatus")->text(), Tfrm_camera::Text("FormatRefused"));
    QCOMPARE(capture->current, capture->formats[1]);

    // A device that does not open leaves the format button disabled.
    Tfrm_camera closed(std::make_unique<TestCapture>(false));
    QVERIFY(!closed.findChild<QAction *>(QStringLiteral("atnVideoFormat"))->isEnabled());
}

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
