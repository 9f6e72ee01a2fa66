#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/IpAssignment.h"

#include <QList>
#include <memory>

namespace Ui {
class Tfrm_ipinfo;
}

class QTreeWidget;

// The outcome of an IP-address run: one line per device (room, address,
// device code, whether it took the address), exported on request.
class Tfrm_ipinfo : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_ipinfo(QWidget *parent = nullptr);
    ~Tfrm_ipinfo() override;

    // The results shown; the list is filled when the window is shown.
    void setIpInfo(const QList<TSetIpInfo> &list) { FIpInfo = list; }
    const QList<TSetIpInfo> &IpInfo() const { return FIpInfo; }
    QTreeWidget *list() const;

    // Shows the results modally over the parent.
    static void ShowResults(QWidget *parent, const QList<TSetIpInfo> &list);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillList();
    void ExportClick();

    std::unique_ptr<Ui::Tfrm_ipinfo> ui;
    QList<TSetIpInfo> FIpInfo;
};
