// A guest card made and read back through the encoder library, as the
// program does it, on a simulated card in a temporary program folder.
// Prints the median and the slowest time per card in microseconds (a real
// desktop reader needs about 100 ms for the same).

#include "cards/EncoderLibrary.h"
#include "cards/Lock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    QTemporaryDir home;
    qputenv("TESSARYN_HOME", home.path().toUtf8());
    const QString bin = QStringLiteral(HOTEL_BIN_DIR "/");

    QProcess cardsim;
    cardsim.start(bin + QStringLiteral("cardsim"), {QStringLiteral("create"), QStringLiteral("--place")});
    if (!cardsim.waitForFinished(30000) || cardsim.exitCode() != 0) {
        std::fprintf(stderr, "cardsim failed: %s\n", cardsim.readAllStandardError().constData());
        return 1;
    }
    if (!Encoder().load(bin + EncoderLibrary::libraryFileName())
        || Encoder().EncodeInit(home.filePath(QStringLiteral("Tessaryn.ini"))) != 1) {
        std::fprintf(stderr, "encoder library: %s\n", qPrintable(Encoder().errorString()));
        return 1;
    }

    std::vector<double> micros;
    micros.reserve(rounds);
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        TLock_Make card;
        card.StartTime = {2025, 3, 1, 14, 0, 0};
        card.EndTime = {2025, 3, 3, 12, 0, 0};
        card.Room[0] = 101;
        card.Room[1] = 102;
        card.enOverride = 1;
        timer.start();
        const int made = Encoder().MakeGuestCard(card);
        TLock_Make read;
        const int readBack = ReadCardToLockMake(read);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        if (made != 1 || readBack != 1 || read.Room[1] != 102 || read.EndTime != card.EndTime) {
            std::fprintf(stderr, "round %d: make %d, read %d\n", i, made, readBack);
            return 1;
        }
        Encoder().ClearCardData(card.Rom);   // not timed: the next round needs a blank card
    }
    std::sort(micros.begin(), micros.end());
    std::printf("guest card made and read back through the encoder library: %d cards\n", rounds);
    std::printf("median %.0f us per card, slowest %.0f us (a real reader: about 100000 us)\n",
                micros[micros.size() / 2], micros.back());
    return 0;
}
