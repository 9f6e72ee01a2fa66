#include "LockSystemInfo.h"
#include "ProgramFolder.h"
#include "Secrets.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Hotel lock system"));
    Secrets::migrateFromIni();
    LoadSettings();
    return 0;
}
