/*
 * Edits or shows a card's lift rights as four rows of building and floor range, packed three words
 * per row into a TLiftRights. Each building list holds an empty entry with data 0, then the
 * buildings read from the database; a read failure is logged and leaves only the empty entry. Edit
 * puts the rows in and takes them back on OK, and EditLiftData does the same on the shared
 * LiftData block. The view-only mode disables the rows, and Verify fills them from the card read.
 */
#include "cards/dialogs/Lift_Unit.h"
#include "ui_Lift_Unit.h"

#include "cards/CardCheck.h"
#include "cards/EncoderMessages.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// Every word of LiftData from this index to the end is zeroed before new rows are stored.
constexpr int FirstClearedWord = 16;

}

TLift_Form::TLift_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TLift_Form), FDb(ProgramConnection(db))
{
    buildForm();
    fillBuildings();
    applyLanguage();
}

TLift_Form::~TLift_Form() = default;

void TLift_Form::buildForm()
{
    ui->setupUi(this);
    FPanels = {ui->Panel1, ui->Panel2, ui->Panel3, ui->Panel4};
    Lift_Building_CB = {ui->Lift_Building1_CB, ui->Lift_Building2_CB, ui->Lift_Building3_CB, ui->Lift_Building4_CB};
    se_FloorStart = {ui->se_Floor1Start, ui->se_Floor2Start, ui->se_Floor3Start, ui->se_Floor4Start};
    se_FloorEnd = {ui->se_Floor1End, ui->se_Floor2End, ui->se_Floor3End, ui->se_Floor4End};
    connect(ui->Ok_Bt, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Verify_Bt, &QPushButton::clicked, this, &TLift_Form::VerifyClick);
}

void TLift_Form::fillBuildings()
{
    QList<TBuildingChoice> buildings;
    try {
        buildings = BuildingChoices(FDb);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Lift dialog: buildings not read: %1").arg(e.message()));
    }
    for (QComboBox *combo : Lift_Building_CB) {
        combo->addItem(QString(), 0);
        for (const TBuildingChoice &building : buildings)
            combo->addItem(building.name, building.id);
        combo->setCurrentIndex(0);
    }
}

// Row r uses words r*3, r*3+1 and r*3+2, so row 2 uses words 6, 7 and 8. A building ID not among
// the items gets an item titled with its number, so OK keeps it.
void TLift_Form::SetRights(const TLiftRights &rights)
{
    for (size_t row = 0; row < 4; ++row) {
        QComboBox *combo = Lift_Building_CB[row];
        const int building = rights[row * 3];
        int index = combo->findData(building);
        if (index < 0) {
            // A building that is no longer listed keeps its number.
            combo->addItem(QString::number(building), building);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        se_FloorStart[row]->setValue(rights[row * 3 + 1]);
        se_FloorEnd[row]->setValue(rights[row * 3 + 2]);
    }
}

TLiftRights TLift_Form::Rights() const
{
    TLiftRights rights{};
    for (size_t row = 0; row < 4; ++row) {
        const QVariant building = Lift_Building_CB[row]->currentData();
        // A list with no current item gives invalid data, stored as building 0; every value is
        // narrowed to quint16.
        rights[row * 3] = quint16(building.isValid() ? building.toInt() : 0);
        rights[row * 3 + 1] = quint16(se_FloorStart[row]->value());
        rights[row * 3 + 2] = quint16(se_FloorEnd[row]->value());
    }
    return rights;
}

void TLift_Form::SetVerifyDisplay()
{
    for (QWidget *panel : FPanels)
        panel->setEnabled(false);
    ui->Ok_Bt->hide();
}

bool TLift_Form::Edit(TLiftRights &rights)
{
    DataMode = 4;
    SetRights(rights);
    // Any result other than Accepted, such as Exit or the close box, leaves rights as they were
    // passed in.
    if (exec() != QDialog::Accepted)
        return false;
    rights = Rights();
    return true;
}

bool TLift_Form::EditLiftData()
{
    TLiftRights rights = LiftRights(LiftData);
    if (!Edit(rights))
        return false;
    // Clearing comes before SetLiftRights, so nothing from word 16 on survives an accepted edit
    // except the rows just stored.
    std::fill(LiftData.begin() + FirstClearedWord, LiftData.end(), 0);
    SetLiftRights(LiftData, rights);
    return true;
}

bool TLift_Form::EditLiftRights(QWidget *parent, TLiftRights &rights)
{
    TLift_Form form(parent);
    return form.Edit(rights);
}

bool TLift_Form::EditSharedLiftData(QWidget *parent)
{
    TLift_Form form(parent);
    return form.EditLiftData();
}

void TLift_Form::ShowCardLiftRights(QWidget *parent)
{
    TLift_Form form(parent);
    form.SetVerifyDisplay();
    form.exec();
}

void TLift_Form::VerifyClick()
{
    TLiftRights rights{};
    const int code = ReadCardLiftRights(rights);
    // Code 1 is a successful read and fills the rows; any other code shows the encoder's message
    // and leaves the rows as they were.
    if (code == 1)
        SetRights(rights);
    else
        inform(EncoderResultText(code));
}
