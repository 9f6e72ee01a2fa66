/*
 * Shows the outcome of an IP-address run in a modal dialog. ShowResults stores the list, and the
 * tree is rebuilt from that stored list each time the program shows the window, so setIpInfo must
 * come before the window is shown. Export passes the filled tree to the shared list exporter.
 */
#include "frontdesk/dialogs/frm_ipinfo.h"
#include "ui_frm_ipinfo.h"

#include "core/Language.h"
#include "core/TextNumbers.h"
#include "core/dialogs/ListViewExport.h"

#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

// The numbered texts naming a device's outcome.

}

Tfrm_ipinfo::Tfrm_ipinfo(QWidget *parent) : TranslatedDialog(parent), ui(new Ui::Tfrm_ipinfo)
{
    ui->setupUi(this);
    connect(ui->btnExport, &QPushButton::clicked, this, &Tfrm_ipinfo::ExportClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    applyLanguage();
}

Tfrm_ipinfo::~Tfrm_ipinfo() = default;

QTreeWidget *Tfrm_ipinfo::list() const { return ui->LlstIpInfo; }

void Tfrm_ipinfo::ShowResults(QWidget *parent, const QList<TSetIpInfo> &list)
{
    Tfrm_ipinfo form(parent);
    form.setIpInfo(list);
    form.exec();
}

void Tfrm_ipinfo::showEvent(QShowEvent *event)
{
    // Only shows the program asks for rebuild the list; a spontaneous show from the window system
    // keeps the rows already there.
    if (!event->spontaneous())
        FillList();
    TranslatedDialog::showEvent(event);
}

void Tfrm_ipinfo::FillList()
{
    // The two outcome texts are looked up once per fill, in the current language, not once per
    // row.
    const QString succeeded = VelLang.GetValue(TextSucceeded);
    const QString failed = VelLang.GetValue(TextFailed);
    // Clearing first stops a second show from listing every device twice.
    ui->LlstIpInfo->clear();
    for (const TSetIpInfo &entry : std::as_const(FIpInfo))
        new QTreeWidgetItem(ui->LlstIpInfo,
                            {entry.Room, entry.IpAddress, entry.Mac, entry.YesOrNo ? succeeded : failed});
}

void Tfrm_ipinfo::ExportClick()
{
    // The export asks for a file only when there is something to write.
    if (ui->LlstIpInfo->topLevelItemCount() > 0)
        ExportListToExcelFile(ui->LlstIpInfo);
}
