/*
 * Checks the authorisation card: how its words become a hotel code and sector, that storing a card
 * puts the code in the secrets store and LockSystemInfo while only the sector goes to the ini
 * file, and that reading a blank simulated card gives no code.
 */
#include "cards/AuthorisationCard.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"

#include "support/SimulatedEncoder.h"

#include <QFile>
#include <QTest>

class TestAuthorisationCard : public QObject {
    Q_OBJECT
private slots:
    void hotelCodeIsTheWordsHighestFirst();
    void codeGoesToTheSecretsFileOnly();
    void aBlankCardSetsNothing();
};

void TestAuthorisationCard::hotelCodeIsTheWordsHighestFirst()
{
    // The first four words form the code with the last word first, each as two upper-case hex
    // digits; the fifth word is the sector.
    const TAuthorisationCard card = AuthorisationCardFromWords({0xD4, 0xC3, 0xB2, 0xA1, 9});
    QCOMPARE(card.hotelCode, QStringLiteral("A1B2C3D4"));
    QCOMPARE(card.sector, 9);
    // Every word keeps two digits, so a small word is not lost.
    QCOMPARE(AuthorisationCardFromWords({0x5, 0x0, 0x12, 0x3, 1}).hotelCode, QStringLiteral("03120005"));
}

void TestAuthorisationCard::codeGoesToTheSecretsFileOnly()
{
    TempProgramFolder home;
    QString error;
    QVERIFY2(StoreAuthorisationCard({QStringLiteral("0A1B2C3D"), 7}, &error), qPrintable(error));
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QStringLiteral("0A1B2C3D"));
    QCOMPARE(LockSystemInfo.Pass, QStringLiteral("0A1B2C3D"));
    QCOMPARE(IniFile(ProgramFolder::iniPath()).readInteger(QStringLiteral("Config"), QStringLiteral("Sector"), 0), 7);
    QFile ini(ProgramFolder::iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The raw file is searched, so the code must be absent under any key.
    QVERIFY(!ini.readAll().contains("0A1B2C3D"));
}

void TestAuthorisationCard::aBlankCardSetsNothing()
{
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    encoder.createCard();
    TAuthorisationCard card;
    // Any result but 1 counts as a refused read here.
    QVERIFY(ReadAuthorisationCard(card) != 1);
    QVERIFY(card.hotelCode.isEmpty());
}

QTEST_GUILESS_MAIN(TestAuthorisationCard)
#include "tst_authorisationcard.moc"
