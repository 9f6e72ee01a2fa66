#include "frontdesk/dialogs/CheckOutSlip.h"

#include "frontdesk/CheckOutService.h"

// The report printer is not part of the program yet: the receipt is
// reported as not printed, so the operator knows.
bool PrintCheckOutSlip(QWidget *parent, const TLeaveRoom &slip, QString *error)
{
    Q_UNUSED(parent);
    Q_UNUSED(slip);
    if (error)
        *error = CheckOutTexts::text("NoPrinter");
    return false;
}
