#include "frontdesk/dialogs/GuestQuickIn_Unit.h"

#include "cards/Lock.h"
#include "core/CardLookup.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/LookupSupport.h"
#include "core/NoticeSink.h"
#include "core/ProgramFolder.h"
#include "core/RoomLookup.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int RoomFieldMax = 30000;
constexpr int DaysMax = 100000;
constexpr int TextLengthMax = 100;
constexpr int PictureWidth = 120;
constexpr int PictureHeight = 150;

// The last holder of an occupied room's list: a card for a new holder.
QString addNewItem()
{
    bool found = false;
    const QString text = VelLang.ReadString(QStringLiteral("GuestQuickIn_Form"), QStringLiteral("AddNew"), &found);
    return found && !text.isEmpty() ? text : QStringLiteral("Add new");
}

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

QLabel *label(const char *name, int tag, const QString &text) { return tagged(new QLabel(text), name, tag); }

}

TGuestQuickInHooks &TGuestQuickIn_Form::Hooks()
{
    static TGuestQuickInHooks hooks;
    return hooks;
}

TGuestQuickIn_Form::TGuestQuickIn_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                       INetworkCommands &network)
    : TranslatedDialog(parent), FDb(ProgramConnection(db)), FNetwork(network)
{
    TCheckInPrompts prompts;
    prompts.confirmReuse = [this](const QString &text) { return ask(text); };
    prompts.confirmOverwrite = [this](const QString &text) { return ask(text); };
    prompts.inform = [this](const QString &text, const QString &caption, int icon) { inform(text, icon, caption); };
    FService = std::make_unique<CheckInService>(FDb, encoder, FNetwork, prompts);
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    buildForm();
    FormCreate();
    applyLanguage();
}

TGuestQuickIn_Form::~TGuestQuickIn_Form() = default;

void TGuestQuickIn_Form::buildForm()
{
    setObjectName(QStringLiteral("GuestQuickIn_Form"));
    setWindowTitle(QStringLiteral("宾客入住"));
    auto *main = new QVBoxLayout(this);

    // Rooms: room 1 with the more-rooms box, rooms 2-4 and 5-8 on panels.
    auto *roomsBox = tagged(new QGroupBox(QStringLiteral("客房")), "RoomGroupBox", 1001);
    auto *roomsLayout = new QVBoxLayout(roomsBox);
    auto roomPair = [this](int index) {
        auto *field = new QSpinBox;
        field->setObjectName(QStringLiteral("se_Room%1").arg(index + 1));
        field->setProperty("Tag", index + 1);
        field->setRange(0, RoomFieldMax);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        auto *name = new QLineEdit;
        name->setObjectName(QStringLiteral("RoomName_Edit%1").arg(index + 1));
        name->setProperty("Tag", index + 1);
        se_Room[size_t(index)] = field;
        RoomName_Edit[size_t(index)] = name;
    };
    for (int i = 0; i < 8; ++i)
        roomPair(i);
    auto *first = new QHBoxLayout;
    first->addWidget(label("lblRoom", 1002, QStringLiteral("房号")));
    first->addWidget(se_Room[0]);
    first->addWidget(RoomName_Edit[0], 1);
    MoreRoom_CB = tagged(new QCheckBox(QStringLiteral("更多客房")), "MoreRoom_CB", 2001);
    first->addWidget(MoreRoom_CB);
    RoomList_Bt = button("RoomList_Bt", 3004, QStringLiteral("房间列表"));
    first->addWidget(RoomList_Bt);
    roomsLayout->addLayout(first);
    auto roomPanel = [this](const char *name, int from, int to) {
        auto *panel = new QWidget;
        panel->setObjectName(QLatin1String(name));
        auto *grid = new QGridLayout(panel);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int i = from; i <= to; ++i) {
            grid->addWidget(se_Room[size_t(i)], (i - from) / 2, ((i - from) % 2) * 2);
            grid->addWidget(RoomName_Edit[size_t(i)], (i - from) / 2, ((i - from) % 2) * 2 + 1);
        }
        return panel;
    };
    RoomPanel2 = roomPanel("RoomPanel2", 1, 3);
    RoomPanel5 = roomPanel("RoomPanel5", 4, 7);
    SpacerPanel = new QWidget;
    SpacerPanel->setObjectName(QStringLiteral("SpacerPanel"));
    roomsLayout->addWidget(RoomPanel2);
    roomsLayout->addWidget(RoomPanel5);
    roomsLayout->addWidget(SpacerPanel);
    main->addWidget(roomsBox);

    // Stay.
    auto *stayBox = tagged(new QGroupBox(QStringLiteral("入住时间")), "StayGroupBox", 1003);
    auto *stay = new QGridLayout(stayBox);
    SD_GQI_Dtp = new QDateEdit;
    SD_GQI_Dtp->setObjectName(QStringLiteral("SD_GQI_Dtp"));
    ST_GQI_Dtp = new QTimeEdit;
    ST_GQI_Dtp->setObjectName(QStringLiteral("ST_GQI_Dtp"));
    ED_GQI_Dtp = new QDateEdit;
    ED_GQI_Dtp->setObjectName(QStringLiteral("ED_GQI_Dtp"));
    ET_GQI_Dtp = new QTimeEdit;
    ET_GQI_Dtp->setObjectName(QStringLiteral("ET_GQI_Dtp"));
    for (QDateEdit *date : {SD_GQI_Dtp, ED_GQI_Dtp}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit *time : {ST_GQI_Dtp, ET_GQI_Dtp})
        time->setDisplayFormat(QStringLiteral("HH:mm"));
    SpinEdit4 = new QSpinBox;
    SpinEdit4->setObjectName(QStringLiteral("SpinEdit4"));
    SpinEdit4->setRange(0, DaysMax);
    stay->addWidget(label("lblCheckIn", 1004, QStringLiteral("入住日期")), 0, 0);
    stay->addWidget(SD_GQI_Dtp, 0, 1);
    stay->addWidget(ST_GQI_Dtp, 0, 2);
    stay->addWidget(label("lblDays", 1005, QStringLiteral("天数")), 0, 3);
    stay->addWidget(SpinEdit4, 0, 4);
    stay->addWidget(label("lblCheckOut", 1006, QStringLiteral("退房日期")), 1, 0);
    stay->addWidget(ED_GQI_Dtp, 1, 1);
    stay->addWidget(ET_GQI_Dtp, 1, 2);
    main->addWidget(stayBox);

    // Guest.
    auto *guestBox = tagged(new QGroupBox(QStringLiteral("客人信息")), "GuestGroupBox", 1007);
    auto *guest = new QGridLayout(guestBox);
    E_H_GQI = new QComboBox;
    E_H_GQI->setObjectName(QStringLiteral("E_H_GQI"));
    E_H_GQI->setEditable(true);
    E_H_GQI->setInsertPolicy(QComboBox::NoInsert);
    E_H_GQI->lineEdit()->setMaxLength(TextLengthMax);
    GuestCode_Edit = new QLineEdit;
    GuestCode_Edit->setObjectName(QStringLiteral("GuestCode_Edit"));
    GuestCode_Edit->setMaxLength(TextLengthMax);
    imgPicture = new QLabel;
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setFixedSize(PictureWidth, PictureHeight);
    imgPicture->setFrameShape(QFrame::Box);
    imgPicture->setAlignment(Qt::AlignCenter);
    imgPicture->setContextMenuPolicy(Qt::ActionsContextMenu);
    atnAddJpg = tagged(new QAction(QStringLiteral("添加照片"), this), "atnAddJpg", 4001);
    atnClean = tagged(new QAction(QStringLiteral("清除照片"), this), "atnClean", 4002);
    atnCapture = tagged(new QAction(QStringLiteral("拍照"), this), "atnCapture", 4003);
    atnDiagraph = tagged(new QAction(QStringLiteral("查看照片"), this), "atnDiagraph", 4004);
    imgPicture->addActions({atnAddJpg, atnClean, atnCapture, atnDiagraph});
    guest->addWidget(label("lblGuestName", 1008, QStringLiteral("客人姓名")), 0, 0);
    guest->addWidget(E_H_GQI, 0, 1);
    guest->addWidget(label("lblGuestCode", 1009, QStringLiteral("证件号码")), 1, 0);
    guest->addWidget(GuestCode_Edit, 1, 1);
    guest->addWidget(imgPicture, 0, 2, 3, 1);
    guest->setRowStretch(2, 1);
    main->addWidget(guestBox);

    // Card options.
    auto *optionsBox = tagged(new QGroupBox(QStringLiteral("卡片选项")), "OptionGroupBox", 1010);
    auto *options = new QGridLayout(optionsBox);
    CB_eO_GQI = tagged(new QCheckBox(QStringLiteral("Override")), "CB_eO_GQI", 2002);
    Passage_CheckBox = tagged(new QCheckBox(QStringLiteral("Passage mode")), "Passage_CheckBox", 2003);
    cbDeadboltOverride = tagged(new QCheckBox(QStringLiteral("Deadbolt override")), "cbDeadboltOverride", 2004);
    DefaultCommondoors_CB =
        tagged(new QCheckBox(QStringLiteral("Auto common doors")), "DefaultCommondoors_CB", 2005);
    CommonDoor_Bt = button("CommonDoor_Bt", 3005, QStringLiteral("Common doors..."));
    Lift_Bt = button("Lift_Bt", 3006, QStringLiteral("Lift..."));
    options->addWidget(CB_eO_GQI, 0, 0);
    options->addWidget(Passage_CheckBox, 0, 1);
    options->addWidget(cbDeadboltOverride, 0, 2);
    options->addWidget(DefaultCommondoors_CB, 1, 0);
    options->addWidget(CommonDoor_Bt, 1, 1);
    options->addWidget(Lift_Bt, 1, 2);
    main->addWidget(optionsBox);

    auto *buttons = new QHBoxLayout;
    Confirm_Bt = button("Confirm_Bt", 3001, QStringLiteral("制卡"));
    BitBtn1 = button("BitBtn1", 3002, QStringLiteral("读卡"));
    Close_Bt = button("Close_Bt", 3003, QStringLiteral("关闭"));
    buttons->addStretch(1);
    buttons->addWidget(Confirm_Bt);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Close_Bt);
    main->addLayout(buttons);
    Panel1 = new QLabel;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    main->addWidget(Panel1);

    for (int i = 0; i < 8; ++i) {
        const int tag = i + 1;
        connect(se_Room[size_t(i)], &QSpinBox::valueChanged, this, [this, tag] {
            if (FUpdating)
                return;
            CurrRoomEdt = se_Room[size_t(tag - 1)];
            RoomChanged(tag);
        });
        connect(RoomName_Edit[size_t(i)], &QLineEdit::textEdited, this, [this, tag] { RoomNameEdited(tag); });
        se_Room[size_t(i)]->installEventFilter(this);
        if (auto *edit = se_Room[size_t(i)]->findChild<QLineEdit *>())
            edit->installEventFilter(this);
    }
    imgPicture->installEventFilter(this);
    connect(MoreRoom_CB, &QCheckBox::toggled, this, [this] { MoreRoomToggled(); });
    connect(SpinEdit4, &QSpinBox::valueChanged, this, [this] { DaysChanged(); });
    connect(SD_GQI_Dtp, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
    connect(ED_GQI_Dtp, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
    connect(E_H_GQI, &QComboBox::activated, this, [this](int index) { GuestChosen(index); });
    connect(DefaultCommondoors_CB, &QCheckBox::clicked, this, [this] { DefaultDoorsClick(); });
    connect(CommonDoor_Bt, &QPushButton::clicked, this, [this] { CommonDoorClick(); });
    connect(Lift_Bt, &QPushButton::clicked, this, [this] { LiftClick(); });
    connect(RoomList_Bt, &QPushButton::clicked, this, [this] { PickRoom(); });
    connect(Confirm_Bt, &QPushButton::clicked, this, [this] { ConfirmClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { CardClick(); });
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(atnAddJpg, &QAction::triggered, this, [this] { AddPicture(); });
    connect(atnClean, &QAction::triggered, this, [this] { ClearPicture(); });
    connect(atnCapture, &QAction::triggered, this, [this] { CapturePicture(); });
    connect(atnDiagraph, &QAction::triggered, this, [this] { ViewPicture(); });
}

void TGuestQuickIn_Form::FormCreate()
{
    FCommonDoors = {};
    FLiftRights = {};
    const bool dataExtension = LockSystemInfo.DataExtension == 1;
    CommonDoor_Bt->setVisible(dataExtension);
    DefaultCommondoors_CB->setVisible(dataExtension);
    DefaultCommondoors_CB->setChecked(true);
    CommonDoor_Bt->setEnabled(false);
    if (dataExtension) {
        ReadDefaultCommonDoors();
        std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
    }
    Lift_Bt->setVisible(LockSystemInfo.Lift == 1);
    cbDeadboltOverride->setVisible(LockSystemInfo.DeadboltOverride == 1);
    const int normalOpen =
        IniFile(ProgramFolder::iniPath()).readInteger(QStringLiteral("SystemInfo"), QStringLiteral("enNormalOPen"), 0);
    Passage_CheckBox->setVisible(normalOpen == 1);

    const TGuestQuickInHooks &hooks = Hooks();
    RoomList_Bt->setEnabled(bool(hooks.pickRoom));
    Lift_Bt->setEnabled(bool(hooks.editLiftRights));
    BitBtn1->setEnabled(bool(hooks.readCard));
    atnCapture->setEnabled(bool(hooks.capturePhoto));
    atnDiagraph->setEnabled(bool(hooks.viewPhoto));

    ResetDates();
    Panel1->clear();
    MoreRoomToggled();
}

void TGuestQuickIn_Form::ResetDates()
{
    const bool updating = FUpdating;
    FUpdating = true;
    const QDateTime now = QDateTime::currentDateTime();
    SD_GQI_Dtp->setDate(now.date());
    ST_GQI_Dtp->setTime(now.time());
    ET_GQI_Dtp->setTime(LockSystemInfo.LeaveTime);
    SpinEdit4->setValue(LockSystemInfo.DayCount);
    ED_GQI_Dtp->setDate(now.date().addDays(LockSystemInfo.DayCount));
    FUpdating = updating;
}

void TGuestQuickIn_Form::SetRooms(const QList<int> &rooms)
{
    const int limit = LockSystemInfo.RoomExtension == 1 ? 8 : 4;
    for (int i = 0; i < 8; ++i)
        se_Room[size_t(i)]->setValue(i < rooms.size() && i < limit ? rooms[i] : 0);
    MoreRoom_CB->setChecked(rooms.size() > 1);
    if (FShown)
        FormShow();
}

int TGuestQuickIn_Form::Execute(const QList<int> &rooms, QWidget *parent)
{
    TGuestQuickIn_Form form(parent);
    form.SetRooms(rooms);
    return form.exec();
}

void TGuestQuickIn_Form::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TGuestQuickIn_Form::FormShow()
{
    FUpdating = true;
    RefreshRoomNames();
    GuestCode_Edit->clear();
    FReadCommonDoor = true;
    CurrentGuest.reset();
    FRoomCards.clear();
    if (!E_H_GQI->isEditable()) {
        // Back from the occupied view: a new stay again.
        E_H_GQI->clear();
        E_H_GQI->setEditable(true);
        E_H_GQI->setInsertPolicy(QComboBox::NoInsert);
        E_H_GQI->lineEdit()->setMaxLength(TextLengthMax);
        DefaultCommondoors_CB->setChecked(true);
        CommonDoor_Bt->setEnabled(false);
    }
    LockForm(false);
    try {
        if (FService->RoomHasOpenStay(se_Room[0]->value()))
            ShowOccupiedRoom(se_Room[0]->value());
    } catch (const LookupSupport::DbError &e) {
        Panel1->setText(e.message());
    }
    FUpdating = false;
    if (se_Room[0]->value() != 0 && SpinEdit4->isEnabled())
        SpinEdit4->setFocus();
}

void TGuestQuickIn_Form::LockForm(bool locked)
{
    for (QAction *action : {atnAddJpg, atnClean})
        action->setEnabled(!locked);
    atnCapture->setEnabled(!locked && bool(Hooks().capturePhoto));
    for (QSpinBox *room : se_Room)
        room->setEnabled(!locked);
    for (QLineEdit *name : RoomName_Edit)
        name->setEnabled(!locked);
    RoomList_Bt->setEnabled(!locked && bool(Hooks().pickRoom));
    for (QWidget *w : std::initializer_list<QWidget *>{MoreRoom_CB, SD_GQI_Dtp, ST_GQI_Dtp, ED_GQI_Dtp, ET_GQI_Dtp,
                                                      SpinEdit4, GuestCode_Edit, cbDeadboltOverride,
                                                      DefaultCommondoors_CB})
        w->setEnabled(!locked);
    if (locked) {
        CB_eO_GQI->setEnabled(false);
        Passage_CheckBox->setEnabled(false);
        DefaultCommondoors_CB->setChecked(false);
        CommonDoor_Bt->setEnabled(bool(Hooks().editCommonDoors));
        return;
    }
    // Override and passage mode only mean something to a stand-alone lock.
    bool offline = false;
    try {
        const QList<int> rooms = EnteredRooms();
        offline = CardLookup(FDb).HasOfflineLockRoom(std::span<const int>(rooms.data(), size_t(rooms.size())));
    } catch (const LookupSupport::DbError &) {
        offline = false;
    }
    CB_eO_GQI->setEnabled(offline);
    Passage_CheckBox->setEnabled(offline);
    if (!offline) {
        CB_eO_GQI->setChecked(false);
        Passage_CheckBox->setChecked(false);
    }
}

void TGuestQuickIn_Form::ShowOccupiedRoom(int room)
{
    FRoomCards = CardLookup(FDb).LoadRoomGuestCards(room);
    if (FRoomCards.isEmpty())
        return;
    FReadCommonDoor = false;
    E_H_GQI->clear();
    E_H_GQI->setEditable(false);
    for (const TGuestInfo &card : std::as_const(FRoomCards))
        E_H_GQI->addItem(card.CardHolder);
    E_H_GQI->addItem(addNewItem());
    E_H_GQI->setCurrentIndex(int(FRoomCards.size()) - 1);
    LoadCard(FRoomCards.last());
    LockForm(true);
}

void TGuestQuickIn_Form::LoadCard(const TGuestInfo &card)
{
    const bool updating = FUpdating;
    FUpdating = true;
    CurrentGuest = card;
    const auto [start, end] = CheckInService::EnteredStay(card);
    SD_GQI_Dtp->setDate(start.date());
    ST_GQI_Dtp->setTime(start.time());
    ED_GQI_Dtp->setDate(end.date());
    ET_GQI_Dtp->setTime(end.time());
    SpinEdit4->setValue(int(start.date().daysTo(end.date())));
    GuestCode_Edit->setText(card.guestid);
    FPicture = card.Picture;
    QPixmap photo;
    if (!FPicture.isEmpty() && photo.loadFromData(FPicture))
        imgPicture->setPixmap(photo.scaled(imgPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        imgPicture->clear();
    cbDeadboltOverride->setChecked(card.rDeadboltoverride);
    CB_eO_GQI->setChecked(card.rOverride);
    Passage_CheckBox->setChecked(card.rPasswordmode);
    // A further key of this holder opens the holder's doors.
    FCommonDoors = CheckInService::CommonDoorWords(card.Commondoors);
    FUpdating = updating;
}

void TGuestQuickIn_Form::GuestChosen(int index)
{
    if (E_H_GQI->isEditable() || index < 0)
        return;
    if (index < FRoomCards.size()) {
        LoadCard(FRoomCards[index]);
        LockForm(true);
        return;
    }
    // "Add new": a key for a new holder of the open stay.
    FUpdating = true;
    E_H_GQI->setEditable(true);
    E_H_GQI->setInsertPolicy(QComboBox::NoInsert);
    E_H_GQI->lineEdit()->setMaxLength(TextLengthMax);
    E_H_GQI->clearEditText();
    CurrentGuest.reset();
    FReadCommonDoor = true;
    ClearPicture();
    ResetDates();
    GuestCode_Edit->clear();
    LockForm(false);
    DefaultCommondoors_CB->setChecked(true);
    CommonDoor_Bt->setEnabled(false);
    if (LockSystemInfo.DataExtension == 1) {
        ReadDefaultCommonDoors();
        std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
    }
    cbDeadboltOverride->setChecked(LockSystemInfo.DeadboltOverride == 1);
    CB_eO_GQI->setChecked(false);
    Passage_CheckBox->setChecked(false);
    FUpdating = false;
    SpinEdit4->setFocus();
}

QList<int> TGuestQuickIn_Form::EnteredRooms() const
{
    TCheckInRequest request;
    for (size_t i = 0; i < 8; ++i)
        request.Rooms[i] = se_Room[i]->value();
    request.MoreRooms = MoreRoom_CB->isChecked();
    return CheckInService::CountedRooms(request);
}

int TGuestQuickIn_Form::RoomField(int tag) const { return se_Room[size_t(tag - 1)]->value(); }

void TGuestQuickIn_Form::ConfirmClick()
{
    TCheckInRequest request;
    for (size_t i = 0; i < 8; ++i)
        request.Rooms[i] = se_Room[i]->value();
    request.MoreRooms = MoreRoom_CB->isChecked();
    request.CheckInDate = SD_GQI_Dtp->date();
    request.CheckInTime = ST_GQI_Dtp->time();
    request.CheckOutDate = ED_GQI_Dtp->date();
    request.CheckOutTime = ET_GQI_Dtp->time();
    request.GuestName = CurrentGuest ? CurrentGuest->CardHolder : E_H_GQI->currentText();
    request.GuestId = GuestCode_Edit->text();
    request.Picture = FPicture;
    request.Override = CB_eO_GQI->isChecked();
    request.PassageMode = Passage_CheckBox->isChecked();
    request.DeadboltOverride = cbDeadboltOverride->isChecked();
    request.AutoCommonDoors = DefaultCommondoors_CB->isChecked();
    request.CommonDoors = FCommonDoors;
    request.LiftRights = FLiftRights;
    if (request.LiftRights == TLiftRights{} && request.Rooms[0] != 0)
        request.LiftRights = FService->DefaultLiftRights(request.Rooms[0]);

    const TCheckInResult result = FService->CheckIn(request);
    UpdateCommandButtons();
    if (result.ok())
        FormShow();
    else if (result.status == TCheckInStatus::NoRoom)
        se_Room[0]->setFocus();
}

void TGuestQuickIn_Form::RoomChanged(int tag)
{
    if (tag == 1) {
        try {
            const TLiftRights first = FService->DefaultLiftRights(RoomField(1));
            std::copy_n(first.begin(), 3, FLiftRights.begin());
        } catch (const LookupSupport::DbError &) {
        }
    }
    RefreshRoomNames();
    LockForm(false);
}

void TGuestQuickIn_Form::RoomNameEdited(int tag)
{
    int room = 0;
    try {
        room = RoomLookup(FDb).GetRoomByRoomStr(RoomName_Edit[size_t(tag - 1)]->text());
    } catch (const LookupSupport::DbError &) {
        return;
    }
    // The name being typed stays as typed.
    FUpdating = true;
    se_Room[size_t(tag - 1)]->setValue(room);
    FUpdating = false;
    CurrRoomEdt = se_Room[size_t(tag - 1)];
    if (tag == 1) {
        const TLiftRights first = FService->DefaultLiftRights(room);
        std::copy_n(first.begin(), 3, FLiftRights.begin());
    }
}

void TGuestQuickIn_Form::RefreshRoomNames()
{
    try {
        RoomLookup rooms(FDb);
        for (size_t i = 0; i < 8; ++i)
            RoomName_Edit[i]->setText(rooms.GetRoomStrById(se_Room[i]->value()));
    } catch (const LookupSupport::DbError &e) {
        Panel1->setText(e.message());
    }
}

void TGuestQuickIn_Form::MoreRoomToggled()
{
    const bool more = MoreRoom_CB->isChecked();
    RoomPanel2->setVisible(more);
    const bool eight = more && LockSystemInfo.RoomExtension == 1;
    RoomPanel5->setVisible(eight);
    SpacerPanel->setVisible(!eight);
    if (!FUpdating)
        LockForm(false);
}

void TGuestQuickIn_Form::DaysChanged()
{
    if (FUpdating)
        return;
    FUpdating = true;
    ED_GQI_Dtp->setDate(SD_GQI_Dtp->date().addDays(SpinEdit4->value()));
    FUpdating = false;
}

void TGuestQuickIn_Form::DatesChanged()
{
    if (FUpdating)
        return;
    FUpdating = true;
    SpinEdit4->setValue(int(SD_GQI_Dtp->date().daysTo(ED_GQI_Dtp->date())));
    FUpdating = false;
}

void TGuestQuickIn_Form::PickRoom()
{
    if (!Hooks().pickRoom)
        return;
    QSpinBox *target = CurrRoomEdt;
    const int room = Hooks().pickRoom(this);
    if (!target || room <= 0)
        return;
    const int tag = target->property("Tag").toInt();
    if (tag < 1 || tag > 8)
        return;
    target->setValue(room);
    // As Enter in the field: on to the next room field shown.
    for (int next = tag; next < 8; ++next) {
        if (se_Room[size_t(next)]->isVisibleTo(this)) {
            se_Room[size_t(next)]->setFocus();
            CurrRoomEdt = se_Room[size_t(next)];
            break;
        }
    }
}

void TGuestQuickIn_Form::CommonDoorClick()
{
    if (!Hooks().editCommonDoors)
        return;
    std::array<quint16, 4> doors = CurrentGuest ? CheckInService::CommonDoorWords(CurrentGuest->Commondoors) : FCommonDoors;
    Hooks().editCommonDoors(this, doors, FReadCommonDoor);
    FCommonDoors = doors;
}

void TGuestQuickIn_Form::DefaultDoorsClick()
{
    if (!DefaultCommondoors_CB->isChecked()) {
        CommonDoor_Bt->setEnabled(bool(Hooks().editCommonDoors));
        return;
    }
    CommonDoor_Bt->setEnabled(false);
    ReadDefaultCommonDoors();
    std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
}

void TGuestQuickIn_Form::LiftClick()
{
    if (!Hooks().editLiftRights)
        return;
    TLiftRights rights = FLiftRights;
    const TLiftRights first = FService->DefaultLiftRights(RoomField(1));
    std::copy_n(first.begin(), 3, rights.begin());
    if (Hooks().editLiftRights(this, rights))
        FLiftRights = rights;
}

void TGuestQuickIn_Form::CardClick()
{
    if (Hooks().readCard && Hooks().readCard(this))
        FormShow();
}

void TGuestQuickIn_Form::AddPicture()
{
    if (!atnAddJpg->isEnabled())
        return;
    const QString fileName = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("*.JPG (*.jpg *.JPG);;*.BMP (*.bmp *.BMP)"));
    if (!fileName.isEmpty())
        LoadPictureFile(fileName);
}

void TGuestQuickIn_Form::LoadPictureFile(const QString &fileName)
{
    const QImage image(fileName);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    QBuffer buffer(&FPicture);
    FPicture.clear();
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    imgPicture->setPixmap(QPixmap::fromImage(image).scaled(imgPicture->size(), Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
}

void TGuestQuickIn_Form::ClearPicture()
{
    FPicture.clear();
    imgPicture->clear();
}

void TGuestQuickIn_Form::CapturePicture()
{
    if (!Hooks().capturePhoto)
        return;
    const QString fileName = Hooks().capturePhoto(this);
    if (!fileName.isEmpty())
        LoadPictureFile(fileName);
}

void TGuestQuickIn_Form::ViewPicture()
{
    if (Hooks().viewPhoto && !FPicture.isEmpty())
        Hooks().viewPhoto(this, FPicture);
}

void TGuestQuickIn_Form::CommandNotice(const TNetworkCommandNotice &notice)
{
    const QString text = FService->progressText(notice);
    if (!text.isEmpty())
        Panel1->setText(text);
    UpdateCommandButtons();
    if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty()
        && Hooks().showWaitingOperations)
        Hooks().showWaitingOperations(this, notice.results);
}

void TGuestQuickIn_Form::UpdateCommandButtons()
{
    const bool idle = FService->commandsRunning() == 0;
    Confirm_Bt->setEnabled(idle);
    Close_Bt->setEnabled(idle);
    BitBtn1->setEnabled(idle && bool(Hooks().readCard));
}

void TGuestQuickIn_Form::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F2) {
        PickRoom();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget *focus = focusWidget();
        for (int i = 0; i < 8; ++i) {
            if (focus && (focus == se_Room[size_t(i)] || se_Room[size_t(i)]->isAncestorOf(focus))) {
                for (int next = i + 1; next < 8; ++next) {
                    if (se_Room[size_t(next)]->isVisibleTo(this) && se_Room[size_t(next)]->isEnabled()) {
                        se_Room[size_t(next)]->setFocus();
                        return;
                    }
                }
                break;
            }
        }
        if (auto *pushed = qobject_cast<QPushButton *>(focus)) {
            pushed->click();
            return;
        }
        focusNextChild();
        return;
    }
    TranslatedDialog::keyPressEvent(event);
}

bool TGuestQuickIn_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == imgPicture && event->type() == QEvent::MouseButtonDblClick) {
        AddPicture();
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        for (QSpinBox *room : se_Room) {
            if (watched == room || room->isAncestorOf(qobject_cast<QWidget *>(watched))) {
                CurrRoomEdt = room;
                QTimer::singleShot(0, room, &QSpinBox::selectAll);
                break;
            }
        }
    }
    return TranslatedDialog::eventFilter(watched, event);
}

void TGuestQuickIn_Form::done(int result)
{
    // Nothing the command worker still reports may reach a closed window.
    FService->Detach();
    TranslatedDialog::done(result);
}
