/*
 * Opens the main window the way the tests need it and prepares the English front desk they start
 * from; OpenEnglishDesk() builds the hotel whose database OpenMainWindow() then shows.
 */
#include "support/MainFormSupport.h"

#include "core/LockSystemInfo.h"
#include "support/EnglishTexts.h"

#include <QDir>

std::unique_ptr<RecordingMainForm> OpenMainWindow(const QSqlDatabase &db, const std::optional<DbSettings> &settings,
                                                  std::shared_ptr<TSwitchStateItems> switches,
                                                  std::unique_ptr<IMainWindowNetwork> network)
{
    auto form = std::make_unique<RecordingMainForm>(nullptr, db, settings, std::move(switches), std::move(network));
    form->InitializeItem();
    // The wiring is made only after InitializeItem(), on the finished window.
    form->wiring.emplace(*form);
    // The spy is set up before show() so a reload signalled while showing is not missed; wait()
    // gives up after QSignalSpy's default timeout.
    QSignalSpy reloaded(form.get(), &TMainForm::roomsReloaded);
    form->show();
    if (!reloaded.wait())
        return nullptr;
    return form;
}

std::unique_ptr<RecordingMainForm> OpenMainWindow(const LookupFixture &hotel,
                                                  std::unique_ptr<IMainWindowNetwork> network)
{
    return OpenMainWindow(hotel.db(), hotel.settings(), nullptr, std::move(network));
}

std::unique_ptr<LookupFixture> OpenEnglishDesk(const TempProgramFolder &home, QString *error, Engine engine)
{
    QDir(home.path()).mkpath(QStringLiteral("DB"));
    // The global operator info is reset first so nothing from an earlier test carries over.
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    if (!UseEnglishTexts(home)) {
        *error = QStringLiteral("the English language file cannot be read");
        return nullptr;
    }
    auto hotel = std::make_unique<LookupFixture>();
    if (!hotel->create(engine, error))
        return nullptr;
    hotel->buildHotel();
    return hotel;
}
