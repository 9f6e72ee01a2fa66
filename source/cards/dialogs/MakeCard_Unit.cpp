/*
 * Presents a tabbed dialog for making special cards, one page per card kind, and turns the active
 * page's widgets into a TSpecialCardRequest that MakeCardService encodes. buildForm gathers each
 * page's holder list, staff button, loss checkbox and four validity editors into arrays indexed by
 * the card kind, so FormCreate and Request can reach a page's widgets by number. FormCreate then
 * fills the lists from the database, and ApplyRights asks the service which kinds the group may
 * make. UpdateButtons combines that answer with the service's count of running network commands.
 * Progress notices from the service update the status line, and done detaches the service before
 * the window closes.
 */
#include "cards/dialogs/MakeCard_Unit.h"
#include "ui_MakeCard_Unit.h"

#include "cards/dialogs/frm_waitmakecard.h"
#include "cards/dialogs/CardPromptsOf.h"
#include "cards/CardRecords.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/Lift_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/ProgramFolder.h"
#include "core/TextNumbers.h"
#include "hotel/CardType.h"
#include "hotel/GroupRights.h"
#include "hotel/StayPeriod.h"
#include "hotel/RoomLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QRadioButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTimeEdit>

using namespace Db::Tables;

namespace {

// Tab index of the page FormCreate hides from the start.
constexpr int DistrictPage = 9;
constexpr int FailSafeCardType = 6;   // its entry in the loss page's list has its own text

// True for the kinds whose pages offer the common-door and lift choices; UpdateButtons enables
// DefaultCommondoors_CB, CommonDoor_Bt and Lift_Bt only for these kinds.
bool opensSeveralRooms(TSpecialCard kind)
{
    return kind == TSpecialCard::Master || kind == TSpecialCard::Building || kind == TSpecialCard::Floor
           || kind == TSpecialCard::LongOpen || kind == TSpecialCard::Emergency;
}

// The pages' tabs: the chosen page's caption in bold underlined type, the
// others plain, each centred on one line of its tab.
class PageTabStyle : public QProxyStyle {
public:
    // Takes the font by value and returns the changed copy, so the widget's own font is never
    // altered; drawControl and sizeFromContents both use it, so the caption that is measured
    // matches the caption that is drawn.
    static QFont captionFont(QFont font, bool chosen)
    {
        font.setBold(chosen);
        font.setUnderline(chosen);
        return font;
    }

    // Only tab labels are drawn here, with the text centred in the whole tab rect; any other
    // element, and any option that is not a tab option, goes to the base style unchanged.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        if (element != CE_TabBarTabLabel || !tab) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // save and restore keep the bold or underlined font from carrying over into whatever the
        // painter draws next.
        painter->save();
        // Without a widget, the painter's current font is the base; the State_Selected bit decides
        // whether the caption is bold and underlined.
        painter->setFont(captionFont(widget ? widget->font() : painter->font(), tab->state & State_Selected));
        proxy()->drawItemText(painter, tab->rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                              tab->palette, tab->state & State_Enabled, tab->text, QPalette::WindowText);
        painter->restore();
    }

    // Room for the bold caption, so the chosen tab never cuts it.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
            type == CT_TabBarTab && tab && widget) {
            const QFontMetrics plain(widget->font());
            const QFontMetrics bold(captionFont(widget->font(), true));
            // The tab widens by the difference between the bold and plain caption widths and never
            // narrows. For example, a caption 40 pixels wide plain and 46 bold gets 6 more. Every
            // tab is widened, chosen or not, so tab widths stay put when the selection moves.
            result.rwidth() += std::max(0, bold.horizontalAdvance(tab->text) - plain.horizontalAdvance(tab->text));
        }
        return result;
    }
};

// Joins a date editor and a time editor into one moment; callers pass the SD_/ST_ or ED_/ET_ pair
// of an FValidity entry, so the casts rely on that entry's order.
QDateTime pickedTime(const QWidget *date, const QWidget *time)
{
    return QDateTime(static_cast<const QDateEdit *>(date)->date(), static_cast<const QTimeEdit *>(time)->time());
}

}

// The service is created before buildForm and FormCreate because FormCreate reaches ApplyRights,
// which calls FService->MayMake.
TMakeCard_Form::TMakeCard_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                               INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TMakeCard_Form), FDb(ProgramConnection(db))
{
    // Starts from the prompts shared by the card dialogs, then adds the lost-card confirmation,
    // which asks through this dialog.
    TSpecialCardPrompts prompts;
    static_cast<TCardPrompts &>(prompts) = CardPromptsOf(*this);
    prompts.confirmLostCard = [this](const QString &text) { return ask(text); };
    FService = std::make_unique<MakeCardService>(FDb, encoder, network, prompts);
    // Service progress notices go to CommandNotice, which refreshes the status line and the
    // buttons.
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    buildForm();
    FormCreate();
    applyLanguage();
}

TMakeCard_Form::~TMakeCard_Form() = default;

void TMakeCard_Form::buildForm()
{
    ui->setupUi(this);
    // The style is parented to the tab bar so that it is deleted with the bar; setStyle alone does
    // not give the bar ownership.
    auto *tabStyle = new PageTabStyle;
    tabStyle->setParent(ui->PageControl1->tabBar());
    ui->PageControl1->tabBar()->setStyle(tabStyle);
    // These four arrays share one order, so element i of each belongs to the page of
    // TSpecialCard(i); Request indexes them with the active kind.
    FHolders = {ui->E_H_Time, ui->cbGL,       ui->cbData,     ui->cbChief, ui->cbBuilding,
                ui->cbFloor,  ui->cbLongOpen, ui->cbEmergent, ui->cbLost};
    FStaffButtons = {ui->spdTime,  ui->spdGL,       ui->spdData,     ui->spdChief, ui->spdBuilding,
                     ui->spdFloor, ui->spdLongOpen, ui->spdEmergent, ui->spdLost};
    FApplyLoss = {ui->CB_eO_Time,  ui->CB_eO_GL,       ui->CB_eO_Data,     ui->CB_eO_Chief, ui->CB_eO_Building,
                  ui->CB_eO_Floor, ui->CB_eO_LongOpen, ui->CB_eO_Emergent, ui->CB_eO_Lost};
    // The first entry is left empty because that page has no validity editors; FormCreate and
    // Request skip any entry whose first pointer is null.
    FValidity = {{{},
                  {ui->SD_GL_Dtp, ui->ST_GL_Dtp, ui->ED_GL_Dtp, ui->ET_GL_Dtp},
                  {ui->SD_Data_Dtp, ui->ST_Data_Dtp, ui->ED_Data_Dtp, ui->ET_Data_Dtp},
                  {ui->SD_Chief_Dtp, ui->ST_Chief_Dtp, ui->ED_Chief_Dtp, ui->ET_Chief_Dtp},
                  {ui->SD_Building_Dtp, ui->ST_Building_Dtp, ui->ED_Building_Dtp, ui->ET_Building_Dtp},
                  {ui->SD_Floor_Dtp, ui->ST_Floor_Dtp, ui->ED_Floor_Dtp, ui->ET_Floor_Dtp},
                  {ui->SD_LongOpen_Dtp, ui->ST_LongOpen_Dtp, ui->ED_LongOpen_Dtp, ui->ET_LongOpen_Dtp},
                  {ui->SD_Emergent_Dtp, ui->ST_Emergent_Dtp, ui->ED_Emergent_Dtp, ui->ET_Emergent_Dtp},
                  {ui->SD_Lost_Dtp, ui->ST_Lost_Dtp, ui->ED_Lost_Dtp, ui->ET_Lost_Dtp}}};
    // Holder names are cut to the width the service takes.
    for (QComboBox *holder : FHolders)
        holder->lineEdit()->setMaxLength(MakeCardService::HolderWidth);
    for (QPushButton *staff : FStaffButtons)
        connect(staff, &QPushButton::clicked, this, [this] { StaffClick(); });
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    for (QRadioButton *type : {ui->LossType0, ui->LossType1, ui->LossType2})
        connect(type, &QRadioButton::toggled, this, [this] { LossReportTypeClick(); });
    connect(ui->DefaultCommondoors_CB, &QCheckBox::clicked, this, [this] { DefaultDoorsClick(); });
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, [this] { CommonDoorClick(); });
    connect(ui->Lift_Bt, &QPushButton::clicked, this, [this] { LiftClick(); });
    connect(ui->LossReportSelectRom_Bt, &QPushButton::clicked, this, [this] { SelectLossCardClick(); });
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] { CardClick(); });
    connect(ui->Encode_Bt, &QPushButton::clicked, this, [this] { EncodeClick(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TMakeCard_Form::FormCreate()
{
    // The common-door controls are shown only with the data extension; without it, FCommonDoors
    // keeps its initial values.
    const bool dataExtension = LockSystemInfo.DataExtension == 1;
    ui->CommonDoor_Bt->setVisible(dataExtension);
    ui->DefaultCommondoors_CB->setVisible(dataExtension);
    ui->DefaultCommondoors_CB->setChecked(true);
    if (dataExtension) {
        ReadDefaultCommonDoors();
        // Only the first four default values are copied, one per element of the door mask.
        std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
    }
    // The lift dialog starts from the rows the card dialogs share.
    FLiftRights = LiftRights(LiftData);
    // The loss-report kind can be chosen only for lock type 4.
    ui->LossReportType_RG->setEnabled(LockSystemInfo.LockType == 4);
    ui->Lift_Bt->setVisible(LockSystemInfo.Lift == 1);
    ui->PageControl1->setTabVisible(DistrictPage, false);
    // Picking an issued card needs the shared picker; without one, the operator types the card
    // number.
    ui->LossReportSelectRom_Bt->setEnabled(bool(SharedWindows().pickIssuedCard));

    // The passage boxes are shown only when the ini file's SystemInfo section sets enNormalOPen to
    // 1; a missing key reads as 0.
    const int normalOpen =
        IniFile(ProgramFolder::iniPath()).readInteger(QStringLiteral("SystemInfo"), QStringLiteral("enNormalOPen"), 0);
    ui->FloorPassage_CheckBox->setVisible(normalOpen == 1);
    ui->BuildingPassage_CheckBox->setVisible(normalOpen == 1);
    ui->cbBuildingDeadboltOverride->setChecked(LockSystemInfo.DeadboltOverride == 1);
    ui->cbFloorDeadboltOverride->setChecked(LockSystemInfo.DeadboltOverride == 1);

    // Every page with validity editors starts from the same default special-card window, counted
    // from now.
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::SpecialCard, QDateTime::currentDateTime());
    for (const auto &validity : FValidity) {
        if (!validity[0])
            continue;
        static_cast<QDateEdit *>(validity[0])->setDate(period.start.date());
        static_cast<QTimeEdit *>(validity[1])->setTime(period.start.time());
        static_cast<QDateEdit *>(validity[2])->setDate(period.end.date());
        static_cast<QTimeEdit *>(validity[3])->setTime(period.end.time());
    }
    // Sets the time card's clock value once before any page is shown.
    TimePageShown();
    // The daily window on the building and floor pages ends at 23:59 by default.
    for (QTimeEdit *end : {ui->TE_Building_Dtp, ui->TE_Floor_Dtp})
        end->setTime(QTime(23, 59));

    // A database failure stops the remaining lists from filling and leaves FMayEditStaff false.
    // The message goes to the status line, and the dialog still opens.
    try {
        RoomLookup rooms(FDb);
        const QList<TBuildingChoice> buildings = rooms.GetBuildings();
        for (QComboBox *list : {ui->fc_Building_CB, ui->bc_Building_CB})
            for (const TBuildingChoice &building : buildings)
                list->addItem(building.name, building.id);
        for (QComboBox *list : {ui->se_Buiding1, ui->se_Buiding2, ui->se_Buiding3, ui->se_Buiding4}) {
            // Each of the four building slots starts with an entry whose data is 0, so Request
            // returns 0 for a slot left on it.
            list->addItem(QStringLiteral("0"), 0);
            for (const TBuildingChoice &building : buildings)
                list->addItem(building.name, building.id);
        }
        const QStringList floorNames = rooms.FillFloorNames();
        const QStringList floorIds = rooms.FillFloorIDs();
        // Names and ids are paired by position and cut to the shorter list, so no name is paired
        // with another floor's id.
        for (QComboBox *list : {ui->se_Floor1, ui->se_Floor2, ui->se_Floor3, ui->se_Floor4})
            for (qsizetype i = 0; i < floorNames.size() && i < floorIds.size(); ++i)
                list->addItem(floorNames[i], floorIds[i].toInt());
        LoadHolderLists();
        LoadCardTypes();
        // True only when the group's rights load and include the staffer right; if no rights
        // record loads, the value is false.
        FMayEditStaff = [this] {
            const std::optional<TGroupRights> rights = TGroupRights::load(FDb, LockSystemInfo.GroupID);
            return rights && rights->allows(Db::Groups::Staffer);
        }();
    } catch (const DbError &e) {
        ui->pl2->setText(e.message());
    }
    // The staff buttons need both the right and a shared staff editor.
    for (QPushButton *staff : FStaffButtons)
        staff->setEnabled(FMayEditStaff && bool(SharedWindows().editStaff));
    LossReportTypeClick();
    ApplyRights();
}

void TMakeCard_Form::LoadHolderLists()
{
    // Refills every page's holder list with the same staffer names and chooses the first one. Only
    // when there are no names is the text the operator had typed put back.
    const QStringList names = StafferNames(FDb);
    for (QComboBox *holder : FHolders) {
        const QString typed = holder->currentText();
        holder->clear();
        holder->addItems(names);
        holder->setCurrentIndex(names.isEmpty() ? -1 : 0);
        if (names.isEmpty())
            holder->setEditText(typed);
    }
}

void TMakeCard_Form::LoadCardTypes()
{
    // Types come in id order. The list and FCardTypeVal are filled together, so an entry's index
    // in the list is also its index in FCardTypeVal.
    QSqlQuery q = Sql::run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(C::ID, C::c_title, C::table));
    // Only the types a loss-report card can void: the others would be
    // refused by the encoder.
    QList<std::pair<int, QString>> types;
    while (q.next())
        if (const int id = Sql::toInt(q.value(0)); IsLossTargetType(id))
            types.append({id, q.value(1).toString()});
    for (const auto &[id, title] : types) {
        ui->CardType_ComboBox->addItem(id == FailSafeCardType ? VelLang.GetValue(TextDistrictCard) : title);
        FCardTypeVal << id;
    }
    // With no types, the list has no selection, and Request then reports card type 0.
    ui->CardType_ComboBox->setCurrentIndex(types.isEmpty() ? -1 : 0);
}

void TMakeCard_Form::ApplyRights()
{
    // group takes the service's answer for each page in turn. An empty answer, or a database error
    // counted as false, disables that page's widget.
    std::optional<bool> group;
    for (int page = 0; page < SpecialCardKinds; ++page) {
        try {
            group = FService->MayMake(TSpecialCard(page));
        } catch (const DbError &e) {
            ui->pl2->setText(e.message());
            group = false;
        }
        FAllowed[size_t(page)] = group.value_or(false);
        // A page the group may not use is there to see, but closed.
        ui->PageControl1->widget(page)->setEnabled(FAllowed[size_t(page)]);
    }
    // Only the last page's answer is tested here. When it is empty, the whole tab widget is
    // disabled, which also keeps Encode disabled in UpdateButtons.
    if (!group) {
        // No permission group: every page stays closed, and the program goes on.
        ui->PageControl1->setEnabled(false);
        ui->pl2->setText(SpecialCardTexts::text("NoGroup"));
    }
    // Ends with PageChanged so the buttons follow the new FAllowed values.
    PageChanged();
}

void TMakeCard_Form::SetPage(int page)
{
    // An index outside the card pages leaves the current tab as it is, but the buttons are still
    // refreshed.
    if (page >= 0 && page < SpecialCardKinds)
        ui->PageControl1->setCurrentIndex(page);
    PageChanged();
}

void TMakeCard_Form::SetLossReportOfType(int cardType, const QDateTime &from)
{
    SetPage(int(TSpecialCard::Loss));
    ui->LossType0->setChecked(true);
    // A type id missing from FCardTypeVal gives index -1, which clears the list's selection;
    // Request then sends card type 0.
    ui->CardType_ComboBox->setCurrentIndex(int(FCardTypeVal.indexOf(cardType)));
    // The validity is counted from `from` rather than from now, with the same special-card window
    // that FormCreate uses.
    const StayPeriod::TPeriod period = StayPeriod::defaultPeriod(StayPeriod::TWindow::SpecialCard, from);
    ui->SD_Lost_Dtp->setDate(period.start.date());
    ui->ST_Lost_Dtp->setTime(period.start.time());
    ui->ED_Lost_Dtp->setDate(period.end.date());
    ui->ET_Lost_Dtp->setTime(period.end.time());
}

void TMakeCard_Form::Execute(QWidget *parent, int page)
{
    // The form is built with its default connection, encoder and network. exec blocks until the
    // dialog closes, and the form is destroyed on return.
    TMakeCard_Form form(parent);
    form.SetPage(page);
    form.exec();
}

TSpecialCard TMakeCard_Form::ActiveCard() const
{
    // The clamp turns -1 (no current tab) or any higher tab into a valid kind; for example, -1
    // becomes TSpecialCard(0).
    return TSpecialCard(std::clamp(ui->PageControl1->currentIndex(), 0, SpecialCardKinds - 1));
}

void TMakeCard_Form::PageChanged()
{
    // Each return to the time page moves its clock value forward again to five minutes from now.
    if (ui->PageControl1->currentIndex() == int(TSpecialCard::Time))
        TimePageShown();
    UpdateButtons();
}

void TMakeCard_Form::TimePageShown()
{
    // A time card sets the locks' clocks a little ahead of the moment it is made.
    const QDateTime due = QDateTime::currentDateTime().addSecs(5 * 60);
    // Date and time come from the same QDateTime so that a midnight rollover is kept: five minutes
    // after 23:58 is 00:03 on the next day.
    ui->TimeCardDt_DTP->setDate(due.date());
    ui->TimeCardTm_DTP->setTime(due.time());
}

void TMakeCard_Form::ApplyStandaloneLockOptions()
{
    // A database error leaves offered false, so all these boxes end up disabled.
    bool offered = false;
    try {
        offered = FService->OffersStandaloneLockOptions();
    } catch (const DbError &e) {
        ui->pl2->setText(e.message());
    }
    for (QCheckBox *box : FApplyLoss)
        box->setEnabled(offered);
    for (QCheckBox *box : {ui->BuildingPassage_CheckBox, ui->FloorPassage_CheckBox})
        box->setEnabled(offered);
}

void TMakeCard_Form::showEvent(QShowEvent *event)
{
    // This runs on every show, so the boxes follow the current settings each time the dialog
    // appears.
    ApplyStandaloneLockOptions();
    // Only non-spontaneous shows, the ones the program requests, refresh the time card's clock. A
    // show coming from the window system keeps what the operator set.
    if (!event->spontaneous() && ui->PageControl1->currentIndex() == int(TSpecialCard::Time))
        TimePageShown();
    TranslatedDialog::showEvent(event);
}

void TMakeCard_Form::UpdateButtons()
{
    const int page = ui->PageControl1->currentIndex();
    // Encode needs a card page that the group may make and an enabled tab widget. Any running
    // network command also disables Encode, BitBtn2 (reject) and BitBtn3 (card check) until it
    // ends.
    const bool allowed =
        page >= 0 && page < SpecialCardKinds && FAllowed[size_t(page)] && ui->PageControl1->isEnabled();
    const bool idle = FService->commandsRunning() == 0;
    ui->Encode_Bt->setEnabled(allowed && idle);
    ui->BitBtn2->setEnabled(idle);
    ui->BitBtn3->setEnabled(idle);
    const bool doors = allowed && opensSeveralRooms(ActiveCard());
    ui->DefaultCommondoors_CB->setEnabled(doors);
    // Choosing doors by hand is possible only when the defaults box is cleared and a shared door
    // editor exists.
    ui->CommonDoor_Bt->setEnabled(doors && !ui->DefaultCommondoors_CB->isChecked()
                                  && bool(SharedWindows().cardCommonDoors));
    ui->Lift_Bt->setEnabled(doors);
}

void TMakeCard_Form::LossReportTypeClick()
{
    // Type 0 shows the card-type group and type 1 the void list; type 2 shows neither.
    ui->LossByCardType_GB->setVisible(ui->LossType0->isChecked());
    ui->VoidList_GB->setVisible(ui->LossType1->isChecked());
}

void TMakeCard_Form::DefaultDoorsClick()
{
    // The card gets the doors the locks are told of: the defaults again.
    if (ui->DefaultCommondoors_CB->isChecked()) {
        ReadDefaultCommonDoors();
        std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
    }
    UpdateButtons();
}

void TMakeCard_Form::CommonDoorClick()
{
    if (!SharedWindows().cardCommonDoors)
        return;
    // The editor works on a copy, and FCommonDoors changes only when the editor returns true.
    std::array<quint16, 4> doors = FCommonDoors;
    if (SharedWindows().cardCommonDoors(this, doors, true))
        FCommonDoors = doors;
}

void TMakeCard_Form::LiftClick()
{
    // The lift editor also works on a copy, which replaces FLiftRights only when the editor
    // returns true.
    TLiftRights rights = FLiftRights;
    if (TLift_Form::EditLiftRights(this, rights))
        FLiftRights = rights;
}

// Only a card actually chosen in the list replaces the number typed.
void TMakeCard_Form::SelectLossCardClick()
{
    if (!SharedWindows().pickIssuedCard)
        return;
    const QString rom = SharedWindows().pickIssuedCard(this, FDb);
    if (!rom.isEmpty())
        ui->LossReportRom_Edit->setText(rom);
}

void TMakeCard_Form::CardClick() { TCheckCardForm::Execute(this); }

void TMakeCard_Form::StaffClick()
{
    // Once the staff editor closes, the holder lists are reloaded so new or renamed staff appear
    // on every page.
    if (!FMayEditStaff || !SharedWindows().editStaff)
        return;
    SharedWindows().editStaff(this);
    try {
        LoadHolderLists();
    } catch (const DbError &e) {
        ui->pl2->setText(e.message());
    }
}

TSpecialCardRequest TMakeCard_Form::Request() const
{
    TSpecialCardRequest request;
    request.kind = ActiveCard();
    const size_t page = size_t(request.kind);
    // page is the kind's value, which is also the index into the arrays filled in buildForm.
    request.holder = FHolders[page]->currentText();
    request.applyLoss = FApplyLoss[page]->isChecked();
    // A page without validity editors leaves the request's date and time fields at their defaults.
    if (const auto &validity = FValidity[page]; validity[0]) {
        const QDateTime start = pickedTime(validity[0], validity[1]);
        const QDateTime end = pickedTime(validity[2], validity[3]);
        request.startDate = start.date();
        request.startTime = start.time();
        request.endDate = end.date();
        request.endTime = end.time();
    }
    // The clock time is filled for every kind, as are the building, floor, door and loss fields
    // below.
    request.clockTime = QDateTime(ui->TimeCardDt_DTP->date(), ui->TimeCardTm_DTP->time());
    const QComboBox *buildings[] = {ui->se_Buiding1, ui->se_Buiding2, ui->se_Buiding3, ui->se_Buiding4};
    const QComboBox *floors[] = {ui->se_Floor1, ui->se_Floor2, ui->se_Floor3, ui->se_Floor4};
    for (size_t i = 0; i < 4; ++i) {
        request.buildings[i] = buildings[i]->currentData().toInt();
        request.floors[i] = floors[i]->currentData().toInt();
    }
    request.floorBuilding = ui->fc_Building_CB->currentData().toInt();
    // Any kind other than Building reads the floor page's window, passage and deadbolt widgets.
    const bool building = request.kind == TSpecialCard::Building;
    request.windowStart = (building ? ui->TS_Building_Dtp : ui->TS_Floor_Dtp)->time();
    request.windowEnd = (building ? ui->TE_Building_Dtp : ui->TE_Floor_Dtp)->time();
    request.passage = (building ? ui->BuildingPassage_CheckBox : ui->FloorPassage_CheckBox)->isChecked();
    request.deadbolt = (building ? ui->cbBuildingDeadboltOverride : ui->cbFloorDeadboltOverride)->isChecked();
    request.commonDoors = FCommonDoors;
    request.liftRights = FLiftRights;
    // When neither type 1 nor type 2 is checked, the report is by card type.
    request.lossReport = ui->LossType1->isChecked()   ? TLossReport::ByCardNumber
                         : ui->LossType2->isChecked() ? TLossReport::CloseOpen
                                                      : TLossReport::ByCardType;
    const int type = ui->CardType_ComboBox->currentIndex();
    // An unselected or out-of-range entry gives card type 0.
    request.lossCardType = type >= 0 && type < FCardTypeVal.size() ? FCardTypeVal[type] : 0;
    request.lossCardNumber = ui->LossReportRom_Edit->text();
    request.lossVoided = ui->Void0->isChecked();
    return request;
}

void TMakeCard_Form::EncodeClick()
{
    // A bad card number puts the focus on the number field for retyping. The buttons are refreshed
    // afterwards because the count of running commands can differ after Make.
    const TSpecialCardResult result = FService->Make(Request());
    if (result.status == TSpecialCardStatus::BadCardNumber)
        ui->LossReportRom_Edit->setFocus();
    UpdateButtons();
}

void TMakeCard_Form::CommandNotice(const TNetworkCommandNotice &notice)
{
    // An empty progress text leaves the last status line in place.
    const QString text = FService->progressText(notice);
    if (!text.isEmpty())
        ui->pl2->setText(text);
    UpdateButtons();
    // A batch-results notice that carries results opens the results window over this dialog.
    if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty())
        Tfrm_waitmakecard::ShowBatchResults(this, notice.results);
}

void TMakeCard_Form::done(int result)
{
    // Nothing the command thread still reports may reach a closed window.
    FService->Detach();
    TranslatedDialog::done(result);
}
