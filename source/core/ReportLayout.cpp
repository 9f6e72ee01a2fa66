/*
 * Builds the report form for each TLockPrint type and keeps the printer settings. ReportLayoutFor
 * chooses, per type, the field names of the columns and fills their captions either from a
 * language list, from Print texts or from the caller's TReportTexts; the two checkout receipts
 * share one builder. ReadPrintSetup and WritePrintSetup keep the orientation and printer index in
 * [Client Config] of Tessaryn.ini, and ReportIsLandscape lets a stored orientation win over the
 * form's own.
 */
#include "core/ReportLayout.h"

#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"

namespace {

const QString kClientConfig = QStringLiteral("Client Config");
const QString kPrintOrientation = QStringLiteral("PrintOrientation");
const QString kPrinterIndex = QStringLiteral("PrinterIndex");

// Columns captioned by the items of a language list, in order; the item after
// the last column is the title.
TReportLayout listFromLanguage(const QStringList &fields, const QStringList &captions)
{
    TReportLayout layout;
    for (int i = 0; i < fields.size(); ++i)
        layout.columns.append({fields.at(i), captions.value(i)});
    layout.title = captions.value(fields.size());
    return layout;
}

// Texts of the Print section of the language, looked up by key.
QString printText(const char *key) { return VelText("Print", key); }

TReportLayout receipt(const TReportTexts &texts, bool withRoomName)
{
    const TLeaveRoom &r = texts.fieldCaption;
    TReportLayout layout;
    layout.kind = TReportLayout::Receipt;
    layout.title = r.Title;
    layout.hotelName = texts.hotelName;
    // Lines in order: room, the optional room name, holder, check-in, check-out, print date,
    // operator, each pairing the caller's caption with the caller's value.
    layout.lines = {{r.Room, r.Room_value}};
    if (withRoomName)
        layout.lines.append({r.RoomName, r.RoomName_value});
    layout.lines += {{r.Holder, r.Holder_value},
                     {r.CheckIn, r.CheckIn_value},
                     {r.CheckOut, r.CheckOut_value},
                     {r.PrintDate, r.PrintDate_value},
                     {r.Operator, r.Operator_value}};
    return layout;
}

}

TReportLayout ReportLayoutFor(TLockPrint type, const TReportTexts &texts)
{
    TReportLayout layout;
    switch (type) {
    case ptOpenDoorRecord:
        // Nine fields, so item 9 of the language list is the title.
        layout = listFromLanguage({"Room", "Room_str", "KeyKind", "Rom", "OpenTime", "issuetime", "makeuser", "holder",
                                   "guestcode"},
                                  VelLang.OpenDoorRecordPrint());
        layout.landscape = true;
        break;
    case ptMakeCard:
        // Ten fields, so item 10 is the title.
        layout = listFromLanguage({"C_Title", "Rom", "Holder", "MakeUser", "room", "room_str", "InputTime", "StartTime",
                                   "EndTime", "Explain"},
                                  VelLang.CardSearchPrint());
        layout.landscape = true;
        // Only this list falls back to the hotel name of LockSystemInfo when the caller gives
        // none.
        layout.hotelName = texts.hotelName.isEmpty() ? LockSystemInfo.HotelName : texts.hotelName;
        break;
    case ptGuestInRecord:
        // Seven fields, so item 7 is the title.
        layout = listFromLanguage({"GuestName", "Room", "room_str", "Rom", "GuestInTime", "LeaveTime", "InputUser"},
                                  VelLang.GuestInRecordPrint());
        layout.landscape = true;
        break;
    case ptNetworkLockOpenDoorRecord:
        layout.title = printText("NetworkRecordTitle");
        layout.columns = {{"brushcardtime", printText("NetworkRecordTime")},
                          {"Room", printText("NetworkRecordRoom")},
                          {"cardno", printText("NetworkRecordCard")},
                          {"cardtype", printText("NetworkRecordCardType")},
                          {"eventtype", printText("NetworkRecordEvent")}};
        // The same preview as every other list: it prints and saves as PDF,
        // so a desk without a printer still gets its records on paper later.
        layout.output = TReportOutput::ModalPreview;
        break;
    case ptHolderTop: {
        const QStringList captions = VelLang.HolderTopPrint();
        layout.kind = TReportLayout::MasterDetail;
        // Captions come by fixed positions 0 to 6 of one language list: two for the master band,
        // four for the detail columns, then the title.
        layout.masterColumns = {{"holder", captions.value(0)}, {"GuestCode", captions.value(1)}};
        layout.columns = {{"Room", captions.value(2)},
                          {"Room_str", captions.value(3)},
                          {"StartTime", captions.value(4)},
                          {"EndTime", captions.value(5)}};
        layout.title = captions.value(6);
        layout.hotelName = texts.hotelName;
        // The only form that does not make its caller wait; every other type keeps ModalPreview.
        layout.output = TReportOutput::Preview;
        break;
    }
    case ptCheckOut: layout = receipt(texts, true); break;
    case ptSmallCheckOut:
        layout = receipt(texts, false);
        // The small receipt leaves out the room name and prints on an 80 by 100 mm page instead of
        // A4.
        layout.pageSizeMm = QSizeF(80, 100);
        break;
    case ptSwitchRecord:
        // The switch log takes its title and all five captions from the caller's texts, not from
        // the language.
        layout.title = texts.title;
        layout.hotelName = texts.hotelName;
        layout.columns = {{"Room", texts.printField.Field1},
                          {"OperatorTime", texts.printField.Field2},
                          {"Holder", texts.printField.Field3},
                          {"OperatorMode", texts.printField.Field4},
                          {"Rom", texts.printField.Field5}};
        break;
    }
    // A type with no case here gets the default form: an empty portrait list on A4.
    return layout;
}

TPrintSetup ReadPrintSetup()
{
    const IniFile ini(ProgramFolder::iniPath());
    TPrintSetup setup;
    // The orientation stays unset when the key is missing, so the form decides; any stored value
    // other than 1 is read as portrait.
    if (ini.valueExists(kClientConfig, kPrintOrientation))
        setup.orientation = ini.readInteger(kClientConfig, kPrintOrientation, 0) == 1 ? 1 : 0;
    // -1, the default printer, when the key is missing.
    setup.printerIndex = ini.readInteger(kClientConfig, kPrinterIndex, -1);
    return setup;
}

bool WritePrintSetup(bool landscape, int printerIndex, QString *error)
{
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(kClientConfig, kPrintOrientation, landscape ? 1 : 0);
    ini.writeInteger(kClientConfig, kPrinterIndex, printerIndex);
    // Both keys are written before a single save, whose result and message are returned.
    return ini.save(error);
}

bool ReportIsLandscape(const TPrintSetup &setup, const TReportLayout &layout)
{
    // A stored 0 forces portrait even for a form that is landscape on its own.
    return setup.orientation ? *setup.orientation == 1 : layout.landscape;
}
