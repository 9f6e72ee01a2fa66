/*
 * Builds a check-out print job from the hotel name and the slip's fields and returns the print's
 * own success flag.
 */
#include "frontdesk/dialogs/CheckOutSlip.h"

#include "core/LockSystemInfo.h"
#include "core/dialogs/Print.h"

bool PrintCheckOutSlip(QWidget *parent, const TLeaveRoom &slip, QString *error)
{
    TPrint print;
    print.setParentWidget(parent);
    print.setHotelName(LockSystemInfo.HotelName);
    print.setFieldCaption(slip);
    print.setPrintType(ptCheckOut);
    return print.Print(error);
}
