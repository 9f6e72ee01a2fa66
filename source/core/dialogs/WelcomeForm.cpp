/*
 * Shows the start-up picture as a frameless dialog. The constructor loads the picture for the mode
 * and fixes the window to its size. Showing the window centres it on the primary screen and starts
 * a single-shot timer that accepts the dialog. Painting draws the picture, or a plain fill when
 * there is none, and a mouse click accepts the dialog only in network mode.
 */
#include "core/dialogs/WelcomeForm.h"
#include "ui_WelcomeForm.h"

#include "core/ProgramFolder.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
const QColor kDesignedColour(0x1F, 0x4E, 0x79);
}

QString TWelcomeForm::pictureFile(bool networkMode)
{
    return ProgramFolder::path()
           + (networkMode ? QStringLiteral("pic/NetWorkWelCome.bmp") : QStringLiteral("pic/welcome.bmp"));
}

TWelcomeForm::TWelcomeForm(bool networkMode, QWidget *parent)
    : TranslatedDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FNetworkMode(networkMode)
{
    Ui::TWelcomeForm().setupUi(this);
    const QString file = pictureFile(networkMode);
    if (QFileInfo::exists(file))
        FPicture.load(file);
    // Without a picture, the window keeps the size the designer form gave it.
    setFixedSize(FPicture.isNull() ? size() : FPicture.size());

    FCloseTimer.setSingleShot(true);
    FCloseTimer.setInterval(ShowMs);
    connect(&FCloseTimer, &QTimer::timeout, this, &QDialog::accept);
    applyLanguage();
}

void TWelcomeForm::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The timer starts on each show, so the close counts from the moment the window appears, not
    // from construction.
    FCloseTimer.start();
}

void TWelcomeForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (FPicture.isNull())
        painter.fillRect(rect(), kDesignedColour);
    else
        painter.drawPixmap(0, 0, FPicture);
}

void TWelcomeForm::mousePressEvent(QMouseEvent *event)
{
    if (FNetworkMode)
        accept();
    else
        TranslatedDialog::mousePressEvent(event);
}
