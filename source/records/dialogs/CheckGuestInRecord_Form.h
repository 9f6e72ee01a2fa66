#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/StayRecordQuery.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TCheckGuestInRecord_Form;
}

// "客人查询": guest stays by name, room, check-in days, planned and actual
// departure days and state; printed and exported. Lists again on the
// search button only.
class TCheckGuestInRecord_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TCheckGuestInRecord_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TCheckGuestInRecord_Form() override;

    static void Execute(QWidget *parent);

    TStayRecordFilter Filter() const;
    TStayRecordModel &model() { return FModel; }
    // Lists the stays of the filters shown.
    void FindGuestInData();

private:
    void UpdateControls();
    void BrowseRoomClick();
    void PrintClick();

    std::unique_ptr<Ui::TCheckGuestInRecord_Form> ui;
    QSqlDatabase FDb;
    TStayRecordModel FModel;
};
