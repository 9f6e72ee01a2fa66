/*
 * Room-type editor built on TCatalogueForm for the room-type catalogue. The card quantity edit is
 * enabled only while the limit box is clear, rechecked on each click of that box and whenever the
 * base class calls rowShown.
 */
#include "frontdesk/dialogs/RoomType_Unit.h"
#include "ui_RoomType_Unit.h"

#include <QIntValidator>

TRoomType_Form::TRoomType_Form(QWidget *parent, const QSqlDatabase &db)
    : TCatalogueForm(TCatalogue::RoomTypes, parent, db), ui(new Ui::TRoomType_Form)
{
    ui->setupUi(this);
    connect(ui->DBCheckBox_Limit, &QCheckBox::clicked, this, &TRoomType_Form::rowShown);
    bindForm();
}

TRoomType_Form::~TRoomType_Form() = default;

// Without a limit the card quantity means nothing.
void TRoomType_Form::rowShown() { ui->DBEdit_CardQty->setEnabled(!ui->DBCheckBox_Limit->isChecked()); }
