#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <memory>

class IMealTerminal;
class QStandardItemModel;
class QTimer;

namespace Ui {
class Tfrm_Qv52;
}

// "早餐机管理": the meal terminal's clock, sectors, card password and number
// (system page), and its swipes downloaded into the database, queried and
// deleted (record page). The device buttons do nothing while the terminal
// is absent; the download goes through MealRecords::Download, which erases
// the terminal only after every row is committed.
class Tfrm_Qv52 : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    Tfrm_Qv52(IMealTerminal &terminal, QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_Qv52() override;

    static void Execute(QWidget *parent, IMealTerminal &terminal);

    static QString Text(const char *key, const QVariantList &args = {});

    QString statusText() const;

protected:
    // Esc does not close this dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void RefreshTerminal();
    bool present() const;
    void showDeviceState(int state);
    void SetClockClick();
    void SetSectorsClick();
    void SetPasswordClick();
    void SetTerminalNumberClick();
    void ClearTerminalClick();
    void DownloadClick();
    void QueryClick();
    void DeleteClick();
    void DateFilterClick(bool checked);

    std::unique_ptr<Ui::Tfrm_Qv52> ui;
    IMealTerminal &FTerminal;
    QSqlDatabase FDb;
    QStandardItemModel *FRows = nullptr;
    QTimer *Timer1 = nullptr;
};
