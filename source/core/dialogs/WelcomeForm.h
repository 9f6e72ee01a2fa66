#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QPixmap>
#include <QTimer>

// The welcome picture shown at start-up before the logon: borderless and
// centred, pic/welcome.bmp (pic/NetWorkWelCome.bmp in network mode) as its
// background at the picture's size, or its designed size and colour when the
// picture is missing. It closes after two seconds or on Esc; a mouse click
// closes it only in network mode.
class TWelcomeForm : public TranslatedDialog {
    Q_OBJECT
public:
    static constexpr int ShowMs = 2000;

    // networkMode: IsNetworkEnabled() of the loaded settings.
    explicit TWelcomeForm(bool networkMode, QWidget *parent = nullptr);

    bool hasPicture() const { return !FPicture.isNull(); }
    static QString pictureFile(bool networkMode);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const bool FNetworkMode;
    QPixmap FPicture;
    QTimer FCloseTimer;
};
