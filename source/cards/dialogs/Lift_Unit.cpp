#include "cards/dialogs/Lift_Unit.h"

#include "cards/CardCheck.h"
#include "cards/EncoderMessages.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LookupSupport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int FloorMax = 255;
constexpr int FirstClearedWord = 16;

template <typename W>
W *tagged(W *widget, const QString &name, int tag)
{
    widget->setObjectName(name);
    widget->setProperty("Tag", tag);
    return widget;
}

QPushButton *button(const char *name, int tag, const QString &text)
{
    auto *b = tagged(new QPushButton(text), QLatin1String(name), tag);
    b->setAutoDefault(false);
    return b;
}

}

TLift_Form::TLift_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), FDb(ProgramConnection(db))
{
    buildForm();
    fillBuildings();
    applyLanguage();
}

void TLift_Form::buildForm()
{
    setObjectName(QStringLiteral("Lift_Form"));
    setWindowTitle(QStringLiteral("电梯权限"));
    auto *main = new QVBoxLayout(this);

    auto *rows = tagged(new QGroupBox(QStringLiteral("电梯权限")), QStringLiteral("GroupBox1"), 1001);
    auto *grid = new QGridLayout(rows);
    grid->addWidget(tagged(new QLabel(QStringLiteral("楼栋")), QStringLiteral("Label1"), 1002), 0, 1);
    grid->addWidget(tagged(new QLabel(QStringLiteral("起始楼层")), QStringLiteral("Label2"), 1003), 0, 2);
    grid->addWidget(tagged(new QLabel(QStringLiteral("结束楼层")), QStringLiteral("Label3"), 1004), 0, 3);
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        auto *line = new QHBoxLayout(panel);
        line->setContentsMargins(0, 0, 0, 0);
        auto *building = new QComboBox;
        building->setObjectName(QStringLiteral("Lift_Building%1_CB").arg(n));
        building->setMinimumContentsLength(12);
        auto *first = new QSpinBox;
        first->setObjectName(QStringLiteral("se_Floor%1Start").arg(n));
        auto *last = new QSpinBox;
        last->setObjectName(QStringLiteral("se_Floor%1End").arg(n));
        for (QSpinBox *floor : {first, last})
            floor->setRange(0, FloorMax);
        line->addWidget(building, 1);
        line->addWidget(first);
        line->addWidget(last);
        grid->addWidget(new QLabel(QString::number(n)), n, 0);
        grid->addWidget(panel, n, 1, 1, 3);
        FPanels[size_t(i)] = panel;
        Lift_Building_CB[size_t(i)] = building;
        se_FloorStart[size_t(i)] = first;
        se_FloorEnd[size_t(i)] = last;
    }
    main->addWidget(rows);

    auto *buttons = new QHBoxLayout;
    Verify_Bt = button("Verify_Bt", 3003, QStringLiteral("读卡"));
    Ok_Bt = button("Ok_Bt", 3001, QStringLiteral("确定"));
    Exit_Bt = button("Exit_Bt", 3002, QStringLiteral("取消"));
    buttons->addWidget(Verify_Bt);
    buttons->addStretch(1);
    buttons->addWidget(Ok_Bt);
    buttons->addWidget(Exit_Bt);
    main->addLayout(buttons);

    connect(Ok_Bt, &QPushButton::clicked, this, &QDialog::accept);
    connect(Exit_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(Verify_Bt, &QPushButton::clicked, this, &TLift_Form::VerifyClick);
}

void TLift_Form::fillBuildings()
{
    QList<TBuildingChoice> buildings;
    try {
        buildings = BuildingChoices(FDb);
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Lift dialog: buildings not read: %1").arg(e.message()));
    }
    for (QComboBox *combo : Lift_Building_CB) {
        combo->addItem(QString(), 0);
        for (const TBuildingChoice &building : buildings)
            combo->addItem(building.name, building.id);
        combo->setCurrentIndex(0);
    }
}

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
    Ok_Bt->hide();
}

bool TLift_Form::Edit(TLiftRights &rights)
{
    DataMode = 4;
    SetRights(rights);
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
    if (code == 1)
        SetRights(rights);
    else
        inform(EncoderResultText(code));
}
