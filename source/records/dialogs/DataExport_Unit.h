#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/DataExport.h"

#include <QSqlDatabase>
#include <memory>

class QTableView;

namespace Ui {
class TDataExport_Form;
}

// "数据导出": the room list or the guests in house, shown and exported to
// an .xlsx workbook. It opens on the rooms.
class TDataExport_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TDataExport_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TDataExport_Form() override;

    static void Execute(QWidget *parent);

    // Shows that list (read anew) and makes it the one exported.
    void ShowList(DataExport::List list);
    QTableView *DBGridExport() const { return FExportGrid; }

private:
    std::unique_ptr<Ui::TDataExport_Form> ui;
    QSqlDatabase FDb;
    TRecordQueryModel FRooms, FGuests;
    QTableView *FExportGrid = nullptr;
};
