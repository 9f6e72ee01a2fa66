#include "cards/dialogs/CheckCard_Unit.h"

#include "cards/dialogs/Lift_Unit.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

template <typename W>
W *tagged(W *widget, const char *name, int tag)
{
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("Tag", tag);
    return widget;
}

QPushButton *button(const char *name, int tag, const QString &text)
{
    auto *b = tagged(new QPushButton(text), name, tag);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *field(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

// Shows a state the operator cannot change.
template <typename W>
W *readOnly(W *widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
}

QTimeEdit *timePicker(const char *name)
{
    auto *picker = readOnly(new QTimeEdit);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    picker->setReadOnly(true);
    picker->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return picker;
}

}

TCheckCardHooks &TCheckCardForm::Hooks()
{
    static TCheckCardHooks hooks;
    return hooks;
}

TCheckCardForm::TCheckCardForm(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                               INetworkCommands &network)
    : TranslatedDialog(parent), FDb(ProgramConnection(db))
{
    TCardCancelPrompts prompts;
    prompts.confirmCancel = [this](const QString &text) { return ask(text); };
    prompts.confirmGuestCard = [this](const QString &text) { return ask(text); };
    prompts.inform = [this](const QString &text, int icon) { inform(text, icon); };
    FService = std::make_unique<CardCheckService>(FDb, encoder, network, prompts);
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    buildForm();
    applyLanguage();
    FBuildingCaption = Label8->text();
    FormCreate();
}

TCheckCardForm::~TCheckCardForm() { FService->Detach(); }

bool TCheckCardForm::Execute(QWidget *parent)
{
    TCheckCardForm form(parent);
    form.exec();
    return form.cancelledCards() > 0;
}

void TCheckCardForm::buildForm()
{
    setObjectName(QStringLiteral("CheckCardForm"));
    setWindowTitle(QStringLiteral("卡片操作"));
    auto *main = new QVBoxLayout(this);

    auto *grid = new QGridLayout;
    Rom_Edit = field("Rom_Edit");
    CardType_Edit = field("CardType_Edit");
    CardHolder_Edit = field("CardHolder_Edit");
    RoomNo_Edit = field("RoomNo_Edit");
    Edit_RoomName = field("Edit_RoomName");
    Building_Edit = field("Building_Edit");
    Floor_Edit = field("Floor_Edit");
    StartTime_Edit = field("StartTime_Edit");
    EndTime_Edit = field("EndTime_Edit");
    Label8 = tagged(new QLabel(QStringLiteral("楼栋")), "Label8", 1006);
    const QList<std::pair<QLabel *, QLineEdit *>> rows{
        {tagged(new QLabel(QStringLiteral("卡号")), "Label1", 1001), Rom_Edit},
        {tagged(new QLabel(QStringLiteral("卡类型")), "Label2", 1002), CardType_Edit},
        {tagged(new QLabel(QStringLiteral("持卡人")), "Label3", 1003), CardHolder_Edit},
        {tagged(new QLabel(QStringLiteral("房号")), "Label4", 1004), RoomNo_Edit},
        {tagged(new QLabel(QStringLiteral("房间名称")), "Label5", 1005), Edit_RoomName},
        {Label8, Building_Edit},
        {tagged(new QLabel(QStringLiteral("楼层")), "Label9", 1007), Floor_Edit},
        {tagged(new QLabel(QStringLiteral("开始时间")), "Label10", 1008), StartTime_Edit},
        {tagged(new QLabel(QStringLiteral("结束时间")), "Label11", 1009), EndTime_Edit},
    };
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i, 0);
        grid->addWidget(rows[i].second, i, 1, 1, 3);
    }
    const int windowRow = int(rows.size());
    Label23 = tagged(new QLabel(QStringLiteral("时段开始")), "Label23", 1010);
    Label26 = tagged(new QLabel(QStringLiteral("时段结束")), "Label26", 1011);
    TS_Building_Dtp = timePicker("TS_Building_Dtp");
    TE_Building_Dtp = timePicker("TE_Building_Dtp");
    grid->addWidget(Label23, windowRow, 0);
    grid->addWidget(TS_Building_Dtp, windowRow, 1);
    grid->addWidget(Label26, windowRow, 2);
    grid->addWidget(TE_Building_Dtp, windowRow, 3);
    main->addLayout(grid);

    auto *options = new QHBoxLayout;
    cbOverride = readOnly(tagged(new QCheckBox(QStringLiteral("覆盖旧卡")), "cbOverride", 2001));
    cbDeadboltOverride = readOnly(tagged(new QCheckBox(QStringLiteral("反锁开门")), "cbDeadboltOverride", 2002));
    cbPassage = readOnly(tagged(new QCheckBox(QStringLiteral("通道模式")), "cbPassage", 2003));
    options->addWidget(cbOverride);
    options->addWidget(cbDeadboltOverride);
    options->addWidget(cbPassage);
    Override_RG = tagged(new QGroupBox(QStringLiteral("覆盖")), "Override_RG", 2004);
    auto *choices = new QHBoxLayout(Override_RG);
    const QStringList choiceTexts{QStringLiteral("覆盖旧卡"), QStringLiteral("不覆盖")};
    for (int i = 0; i < 2; ++i) {
        auto *choice = readOnly(new QRadioButton(choiceTexts[i]));
        choice->setObjectName(QStringLiteral("Override_RG%1").arg(i));
        choice->setAutoExclusive(false);
        choices->addWidget(choice);
        FOverrideChoices[size_t(i)] = choice;
    }
    options->addWidget(Override_RG);
    main->addLayout(options);

    auto *buttons = new QHBoxLayout;
    ReadCard_Bt = button("ReadCard_Bt", 3001, QStringLiteral("读卡"));
    Register_Bt = button("Register_Bt", 3002, QStringLiteral("注销"));
    CommonDoor_Bt = button("CommonDoor_Bt", 3004, QStringLiteral("公共门..."));
    btnLiftVerify = button("btnLiftVerify", 3005, QStringLiteral("电梯..."));
    Close_Bt = button("Close_Bt", 3003, QStringLiteral("关闭"));
    for (QPushButton *b : {ReadCard_Bt, Register_Bt, CommonDoor_Bt, btnLiftVerify})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Close_Bt);
    main->addLayout(buttons);

    Panel1 = new QLabel;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    main->addWidget(Panel1);

    connect(ReadCard_Bt, &QPushButton::clicked, this, &TCheckCardForm::ReadCardClick);
    connect(Register_Bt, &QPushButton::clicked, this, &TCheckCardForm::RegisterClick);
    connect(CommonDoor_Bt, &QPushButton::clicked, this, &TCheckCardForm::CommonDoorClick);
    connect(btnLiftVerify, &QPushButton::clicked, this, &TCheckCardForm::LiftVerifyClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QWidget::close);
}

void TCheckCardForm::FormCreate()
{
    CommonDoor_Bt->setVisible(LockSystemInfo.DataExtension == 1);
    btnLiftVerify->setVisible(LockSystemInfo.Lift == 1);
    cbPassage->setVisible(LockSystemInfo.enNormalOPen == 1);
    ClearFields();
}

void TCheckCardForm::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    btnLiftVerify->setVisible(LockSystemInfo.Lift == 1);
    // Read once the window is on screen, so a failure's box has its owner.
    QTimer::singleShot(0, this, &TCheckCardForm::ReadCardClick);
}

void TCheckCardForm::ClearFields()
{
    for (QLineEdit *edit : {Rom_Edit, CardType_Edit, CardHolder_Edit, RoomNo_Edit, Edit_RoomName, Building_Edit,
                            Floor_Edit, StartTime_Edit, EndTime_Edit})
        edit->clear();
    for (QRadioButton *choice : FOverrideChoices)
        choice->setChecked(false);
    for (QCheckBox *box : {cbOverride, cbDeadboltOverride, cbPassage})
        box->setChecked(false);
    TS_Building_Dtp->setTime(QTime(0, 0, 0));
    TE_Building_Dtp->setTime(QTime(23, 59, 59));
    for (QWidget *w : std::initializer_list<QWidget *>{TS_Building_Dtp, TE_Building_Dtp, Label23, Label26})
        w->setVisible(false);
    Label8->setText(FBuildingCaption);
    FCommonDoors = {};
    CommonDoor_Bt->setEnabled(false);
    btnLiftVerify->setEnabled(false);
    UpdateButtons();
}

void TCheckCardForm::ShowView(const TCardCheckView &view)
{
    Rom_Edit->setText(view.Rom);
    CardHolder_Edit->setText(view.CardHolder);
    CardType_Edit->setText(view.CardTypeText);
    RoomNo_Edit->setText(view.RoomNumbers);
    Edit_RoomName->setText(view.RoomNames);
    Building_Edit->setText(view.Building);
    Floor_Edit->setText(view.Floor);
    StartTime_Edit->setText(view.StartTime);
    EndTime_Edit->setText(view.EndTime);
    Label8->setText(view.BuildingLabel != 0 ? VelLang.GetValue(view.BuildingLabel) : FBuildingCaption);
    cbOverride->setChecked(view.Override);
    cbDeadboltOverride->setChecked(view.DeadboltOverride);
    cbPassage->setChecked(view.Passage);
    for (int i = 0; i < 2; ++i)
        FOverrideChoices[size_t(i)]->setChecked(view.OverrideChoice == i);
    for (QWidget *w : std::initializer_list<QWidget *>{TS_Building_Dtp, TE_Building_Dtp, Label23, Label26})
        w->setVisible(view.ShowTimeWindow);
    TS_Building_Dtp->setTime(view.WindowStart);
    TE_Building_Dtp->setTime(view.WindowEnd);
    FCommonDoors = view.CommonDoors;
    CommonDoor_Bt->setEnabled(view.CardOptions && bool(Hooks().viewCommonDoors));
    btnLiftVerify->setEnabled(view.CardOptions);
}

void TCheckCardForm::ReadCardClick()
{
    ClearFields();
    const TCardCheckView view = FService->ReadCard();
    if (view.code == 1)
        ShowView(view);
    UpdateButtons();
}

void TCheckCardForm::RegisterClick()
{
    if (busy())
        return;
    Close_Bt->setEnabled(false);
    const TCardCancelResult result = FService->CancelCard();
    if (result.erased) {
        ++FCancelled;
        ReadCardClick();
        if (result.queued > 0)
            Panel1->setText(CardCheckTexts::text("DeletesQueued"));
        else if (FService->commandsRunning() == 0)
            Panel1->setText(VelLang.GetValue(44) + u' ');
    }
    UpdateButtons();
}

void TCheckCardForm::CommonDoorClick()
{
    if (Hooks().viewCommonDoors)
        Hooks().viewCommonDoors(this, FCommonDoors);
}

void TCheckCardForm::LiftVerifyClick() { TLift_Form::ShowCardLiftRights(this); }

void TCheckCardForm::CommandNotice(const TNetworkCommandNotice &notice)
{
    const QString text = FService->progressText(notice);
    if (!text.isEmpty())
        Panel1->setText(text);
    UpdateButtons();
    if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty()
        && Hooks().showWaitingOperations)
        Hooks().showWaitingOperations(this, notice.results);
}

bool TCheckCardForm::busy() const { return FService->commandsRunning() > 0; }

void TCheckCardForm::UpdateButtons()
{
    const bool idle = !busy();
    Close_Bt->setEnabled(idle);
    Register_Bt->setEnabled(idle && !FService->shownRom().isEmpty());
}

void TCheckCardForm::closeEvent(QCloseEvent *event)
{
    // A delete still running reports here; the dialog waits for its end.
    if (busy()) {
        event->ignore();
        return;
    }
    FService->Detach();
    TranslatedDialog::closeEvent(event);
}

void TCheckCardForm::reject()
{
    if (busy())
        return;
    FService->Detach();
    TranslatedDialog::reject();
}

