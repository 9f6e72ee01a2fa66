#pragma once

#include "cards/Lock.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <memory>

class QComboBox;
class QSpinBox;
class QWidget;

namespace Ui {
class TLift_Form;
}

// The lift rights of a card: four rows of a building and a range of floors
// (0-255), as the card dialogs put them into words 32-43 of the lift block.
// Each building list carries the building IDs as item data, with an empty
// first entry for "no building" (0).
class TLift_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TLift_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TLift_Form() override;

    int DataMode = 0;   // openers set 4; the form itself does nothing with it
    QString CurrentID;
    QString CurrentName;

    // The four rows (building, first floor, last floor).
    void SetRights(const TLiftRights &rights);
    TLiftRights Rights() const;

    // View only: the rows cannot be changed and there is no OK.
    void SetVerifyDisplay();

    // Shows the rights for editing; on OK they are taken back and true is
    // returned, on Cancel they stay as they were.
    bool Edit(TLiftRights &rights);
    // The same on the shared lift block: on OK words 16-48 are cleared and
    // the rows stored in words 32-43; on Cancel the block is left as it was.
    bool EditLiftData();

    // For openers: the dialog on the data module's connection.
    static bool EditLiftRights(QWidget *parent, TLiftRights &rights);
    static bool EditSharedLiftData(QWidget *parent);
    // View only, to read a card's lift rights with the verify button.
    static void ShowCardLiftRights(QWidget *parent);

private:
    void buildForm();
    void fillBuildings();
    void VerifyClick();

    std::unique_ptr<Ui::TLift_Form> ui;
    QSqlDatabase FDb;
    std::array<QWidget *, 4> FPanels{};
    std::array<QComboBox *, 4> Lift_Building_CB{};
    std::array<QSpinBox *, 4> se_FloorStart{};
    std::array<QSpinBox *, 4> se_FloorEnd{};
};
