#pragma once

// The simulated encoder of one temporary program folder, for card tests: the
// real encoder library loaded through the program's boundary, and the
// cardsim tool to create, place and remove cards.

#include "cards/EncoderLibrary.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

class SimulatedEncoder {
public:
    // Installation key and hotel code the tests run under (not the defaults,
    // so claiming a blank card and the hotel check are exercised).
    static constexpr const char *kSectorKey = "A0A1A2A3A4A5";
    static constexpr const char *kHotelCode = "A1B2C3D4";

    static QString libraryPath() { return QStringLiteral(HOTEL_BIN_DIR "/") + EncoderLibrary::libraryFileName(); }
    static QString cardsimPath() { return QStringLiteral(HOTEL_BIN_DIR "/cardsim"); }

    // Loads the real library (once per test program) and hands it this folder.
    SimulatedEncoder() : FHome(std::make_unique<TempProgramFolder>())
    {
        writeSecrets(QLatin1String(kSectorKey), QLatin1String(kHotelCode));
        if (!Encoder().isLoaded() || Encoder().path() != libraryPath())
            Encoder().load(libraryPath());
        FInitResult = Encoder().EncodeInit(iniPath());
    }

    int initResult() const { return FInitResult; }
    const TempProgramFolder &home() const { return *FHome; }
    QString iniPath() const { return FHome->file(QStringLiteral("Tessaryn.ini")); }

    void writeIni(const QByteArray &text) const { FHome->writeFile(QStringLiteral("Tessaryn.ini"), text); }
    void writeSecrets(const QString &key, const QString &hotelCode) const
    {
        FHome->writeFile(QStringLiteral("Tessaryn.secrets"),
                         QStringLiteral("[Card]\nKeyStr=%1\nHotelCode=%2\n").arg(key, hotelCode).toUtf8());
    }

    // Runs cardsim in this program folder; its standard output.
    QString cardsim(const QStringList &args, int *exitCode = nullptr, const QByteArray &input = QByteArray()) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARYN_HOME"), FHome->path());
        process.setProcessEnvironment(env);
        process.start(cardsimPath(), args);
        if (!input.isEmpty())
            process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(30000);
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
    }

    // A new blank card, laid on the reader unless told otherwise; its number.
    QString createCard(bool s70 = false, bool place = true) const
    {
        QStringList args{QStringLiteral("create"), s70 ? QStringLiteral("s70") : QStringLiteral("m1")};
        if (place)
            args << QStringLiteral("--place");
        return cardsim(args).trimmed();
    }
    void place(const QString &number) const { cardsim({QStringLiteral("place"), number}); }
    void remove() const { cardsim({QStringLiteral("remove")}); }

    QString imagePath(const QString &number) const
    {
        return FHome->file(QStringLiteral("Encoder/cards/%1.mfd").arg(number));
    }
    QByteArray image(const QString &number) const
    {
        QFile file(imagePath(number));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeImage(const QString &number, const QByteArray &bytes) const
    {
        QFile file(imagePath(number));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Card number text of a record's Rom (word 3 first).
    static QString numberOf(const std::array<quint16, 9> &rom)
    {
        return QString::asprintf("%02X%02X%02X%02X", rom[3], rom[2], rom[1], rom[0]);
    }

private:
    std::unique_ptr<TempProgramFolder> FHome;
    int FInitResult = 0;
};
