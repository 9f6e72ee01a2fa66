#pragma once

#include "core/ReportTypes.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class Tfrm_SwitchOperatorRecord;
}

// "联网开关操作日志": the power-switch operation log of whole days, of one
// room or of all, listed and printed.
class Tfrm_SwitchOperatorRecord : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_SwitchOperatorRecord(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_SwitchOperatorRecord() override;

    static void Execute(QWidget *parent = nullptr);

    // Lists the log of the chosen days and room; false when the room is no number.
    bool Search();

private:
    void PrintClick();

    std::unique_ptr<Ui::Tfrm_SwitchOperatorRecord> ui;
    QSqlDatabase FDb;
    TReportRows FRows;
};
