#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class Tdmrmt;

namespace Ui {
class Tfrm_setportipadder;
}

// The box shown when the lock server cannot be reached (at start-up and
// after OK here): its text and caption.
QString ConnectFailedText();
QString ConnectFailedCaption();

// The network settings dialog: the lock server's address, network locks on
// or off, and whether this computer runs the local lock server. OK stores
// the settings and, with network locks on, connects the remote data module
// to the address; the dialog stays open until that succeeds, network locks
// are switched off, or Close ends the program. An address that is neither an
// IPv4 address nor a host name is refused before anything is stored.
class Tfrm_setportipadder : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_setportipadder(Tdmrmt &module, QWidget *parent = nullptr);
    ~Tfrm_setportipadder() override;

    // The form's widgets that callers and tests reach by name.
    QLineEdit *edt_ipadder;
    QCheckBox *chk_networklock;
    QCheckBox *chk_localserver;
    QPushButton *BitBtn1;   // OK
    QPushButton *BitBtn2;   // Close

    // Close, Esc and the window's close box end the program.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void NetworkLockClick();
    void LocalServerClick();
    void OkClick();
    void UpdateEnabled();

    std::unique_ptr<Ui::Tfrm_setportipadder> ui;
    Tdmrmt &FModule;
    QString FTmpServerIp;   // the address shown before "Local as server" was ticked
};
