/*
 * Drives the real encoder library and the cardsim tool against one temporary program folder for
 * card tests. The constructor writes the card secrets, loads the library and initialises it on the
 * folder's Tessaryn.ini. cardsim runs with TESSARYN_HOME pinned to that folder, so the cards it
 * creates, places and removes are the ones the library sees. Card images are plain files under
 * Encoder/cards, readable and writable directly. IssueCard ties a blank card, a library write and
 * the fixture's database records together into one issued card.
 */
#include "support/SimulatedEncoder.h"

#include "cards/CardRecords.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

QString SimulatedEncoder::libraryPath()
{
    return QStringLiteral(HOTEL_BIN_DIR "/") + EncoderLibrary::libraryFileName();
}

QString SimulatedEncoder::cardsimPath() { return QStringLiteral(HOTEL_BIN_DIR "/cardsim"); }

SimulatedEncoder::SimulatedEncoder() : FHome(std::make_unique<TempProgramFolder>())
{
    // The secrets go into the folder before EncodeInit runs on it below.
    writeSecrets(QLatin1String(kSectorKey), QLatin1String(kHotelCode));
    // Encoder() is shared by the whole test program, so the library is loaded again only when
    // nothing is loaded or another file is.
    if (!Encoder().isLoaded() || Encoder().path() != libraryPath())
        Encoder().load(libraryPath());
    // Kept for the test macros, which require it to equal 1.
    FInitResult = Encoder().EncodeInit(iniPath());
}

void SimulatedEncoder::writeSecrets(const QString &key, const QString &hotelCode) const
{
    FHome->writeFile(QStringLiteral("Tessaryn.secrets"),
                     QStringLiteral("[Card]\nKeyStr=%1\nHotelCode=%2\n").arg(key, hotelCode).toUtf8());
}

QString SimulatedEncoder::cardsim(const QStringList &args, int *exitCode, const QByteArray &input) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set explicitly rather than inherited, so the tool sees this folder even if the process
    // variable was changed after this folder was made.
    env.insert(QStringLiteral("TESSARYN_HOME"), FHome->path());
    process.setProcessEnvironment(env);
    process.start(cardsimPath(), args);
    if (!input.isEmpty())
        process.write(input);
    // Closing stdin, even with no input, lets a tool that reads it see end of input instead of
    // waiting.
    process.closeWriteChannel();
    // The wait ends after 30 seconds at most, and its result is not checked.
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The standard error text follows all of the standard output; the two are not interleaved.
    return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
}

QString SimulatedEncoder::createCard(bool s70, bool place) const
{
    QStringList args{QStringLiteral("create"), s70 ? QStringLiteral("s70") : QStringLiteral("m1")};
    if (place)
        args << QStringLiteral("--place");
    // Trimming drops the trailing newline, leaving the card number alone.
    return cardsim(args).trimmed();
}

QString SimulatedEncoder::imagePath(const QString &number) const
{
    return FHome->file(QStringLiteral("Encoder/cards/%1.mfd").arg(number));
}

QByteArray SimulatedEncoder::image(const QString &number) const
{
    QFile file(imagePath(number));
    // An empty array when the image file is missing or unreadable.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SimulatedEncoder::writeImage(const QString &number, const QByteArray &bytes) const
{
    QFile file(imagePath(number));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QString SimulatedEncoder::numberOf(const std::array<quint16, 9> &rom)
{
    // Words 3 down to 0, two hex digits each: Rom {0x0A,0x1B,0x2C,0x3D,…} gives "3D2C1B0A".
    return QString::asprintf("%02X%02X%02X%02X", rom[3], rom[2], rom[1], rom[0]);
}

QString IssueCard(SimulatedEncoder &encoder, LookupFixture &f, const TIssuedCard &issued, const QDateTime &now)
{
    encoder.createCard();
    TLock_Make card;
    // The blank card is read back through the library so Make starts from its real Rom and fields;
    // any result other than 1 gives an empty number.
    if (LibraryCardEncoder().readCard(card) != 1)
        return QString();
    card.StartTime = DateTimeToLockTime(issued.start);
    card.EndTime = DateTimeToLockTime(issued.end);
    card.enOverride = 1;
    if (issued.type == ctGuest)
        for (qsizetype i = 0; i < issued.rooms.size() && i < RoomsPerExtendedCard; ++i)
            card.Room[size_t(i)] = quint16(issued.rooms[i]);
    // fill runs last, so it can override the times, override flag and rooms set above.
    if (issued.fill)
        issued.fill(card);
    if (Encoder().Make(issued.maker, card) != 1)
        return QString();
    // Set after Make, so the type reaches only the saved record, not the card.
    card.FlagBit[0] = quint16(issued.type);
    const QString rom = CardNumber::RomToHex(card.Rom);
    // With no rooms, a single room 0 still gives one record; a stay is opened only for a guest
    // card and a nonzero room.
    for (int room : issued.rooms.isEmpty() ? QList<int>{0} : issued.rooms) {
        SaveMakeCardRecord(f.db(), card, room, QStringLiteral("Holder"), QStringLiteral("OK"), now);
        if (issued.type == ctGuest && room != 0)
            f.addStay(room, rom);
    }
    return rom;
}
