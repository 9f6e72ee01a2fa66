// The lock and power-switch reports read from their bytes: real datagrams as
// the lock server sends them, padded ones, and broken ones that must be
// refused. The fuzz target of the reader (tests/fuzz) judges every one of
// them as the reader does: it would abort on a reading it takes for wrong.

#include "network/DeviceDatagram.h"

#include <QtTest>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The fuzz target on one datagram: returns only when it agrees with the reader.
int fuzzTarget(const QByteArray &datagram)
{
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
}

QByteArray bytes(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// A card opening of lock A1000101 by card 0012D687 on 2024-05-10 12:00:30, door open.
const char *CardEvent = "02 01 02 A1000101 0012D687 32 04 18 05 0A 0C 00 1E 00 03 03";

}

class TestDeviceDatagram : public QObject {
    Q_OBJECT
private slots:
    void lockReports_data();
    void lockReports();
    void switchReport_data();
    void switchReport();
    void refused_data();
    void refused();
};

void TestDeviceDatagram::lockReports_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("subKind");
    QTest::addColumn<QString>("card");
    QTest::addColumn<char>("event");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("doorState");

    const QDateTime noon(QDate(2024, 5, 10), QTime(12, 0, 30));
    // clang-format off
    QTest::newRow("card opening") << bytes(CardEvent) << 2 << "0012D687" << '2' << noon << 3;
    QTest::newRow("key opening, door closed")
        << bytes("02 01 02 0a0b0c0d 00000000 35 00 18 05 0A 0C 00 1E 00 01 03") << 2 << "00000000" << '5' << noon << 1;
    QTest::newRow("29 February of a leap year")
        << bytes("02 01 02 A1000101 FFFFFFFF 32 04 18 02 1D 17 3B 3B 00 07 03") << 2 << "FFFFFFFF" << '2'
        << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)) << 7;
    // A device may pad its datagram: the fields of the layout are read, the
    // rest is not looked at.
    QTest::newRow("card opening padded with zeros") << bytes(CardEvent) + QByteArray(10, '\0') << 2 << "0012D687"
                                                    << '2' << noon << 3;
    QTest::newRow("card opening, one byte more") << bytes(CardEvent) + '\x03' << 2 << "0012D687" << '2' << noon << 3;
    // A door status carries no card and no time: its zero date is not read.
    QTest::newRow("door status")
        << bytes("02 01 01 A1000101 00000000 30 00 00 00 00 00 00 00 00 03 03") << 1 << QString() << '\0' << QDateTime() << 3;
    // clang-format on
}

void TestDeviceDatagram::lockReports()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, subKind);
    QFETCH(QString, card);
    QFETCH(char, event);
    QFETCH(QDateTime, time);
    QFETCH(int, doorState);
    const TDeviceDatagram parsed = ParseDeviceDatagram(datagram);
    QCOMPARE(parsed.kind, TDeviceDatagram::Lock);
    QCOMPARE(int(parsed.lock.subKind), subKind);
    const QString mac = QString::fromLatin1(datagram.mid(3, 4).toHex().toUpper());
    QCOMPARE(parsed.lock.MACAddress, mac);
    QCOMPARE(parsed.lock.CardNumber, card);
    QCOMPARE(parsed.lock.EventCode, event);
    QCOMPARE(parsed.lock.Time, time);
    QCOMPARE(parsed.lock.DoorState, doorState);
    QCOMPARE(fuzzTarget(datagram), 0);
}

void TestDeviceDatagram::switchReport_data()
{
    QTest::addColumn<QByteArray>("datagram");
    const QByteArray report = bytes("02 03 5101AB0C 0012D687 01 00 02 03 01 03");
    QTest::newRow("exact") << report;
    QTest::newRow("padded") << report + bytes("00 FF 00 00");
}

void TestDeviceDatagram::switchReport()
{
    QFETCH(QByteArray, datagram);
    const TDeviceDatagram parsed = ParseDeviceDatagram(datagram);
    QCOMPARE(parsed.kind, TDeviceDatagram::Switch);
    QCOMPARE(parsed.power.MacAddress, QStringLiteral("5101AB0C"));
    QCOMPARE(parsed.power.CardNumber, QStringLiteral("0012D687"));
    QCOMPARE(parsed.power.Circuitry1, 1);
    QCOMPARE(parsed.power.Circuitry2, 0);
    QCOMPARE(parsed.power.AlarmState, 2);
    QCOMPARE(parsed.power.SwitchState, 3);
    QCOMPARE(parsed.power.MCState, 1);
    QCOMPARE(fuzzTarget(datagram), 0);
}

void TestDeviceDatagram::refused_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<TDatagramFault>("fault");

    const QByteArray card = bytes(CardEvent);
    // clang-format off
    QTest::newRow("empty") << QByteArray() << TDatagramFault::Short;
    QTest::newRow("one byte") << bytes("02") << TDatagramFault::Short;
    QTest::newRow("lock report one byte short") << card.left(21) << TDatagramFault::Short;
    QTest::newRow("switch report short") << bytes("02 03 5101AB0C 0012D687 01 00 02 03 01") << TDatagramFault::Short;
    QTest::newRow("padded lock report, end not 3") << QByteArray(card).replace(21, 1, "\x02") + '\x03'
                                                   << TDatagramFault::WrongEnd;
    QTest::newRow("wrong start byte") << QByteArray(card).replace(0, 1, "\x01") << TDatagramFault::WrongStart;
    QTest::newRow("wrong start, one byte") << bytes("FF") << TDatagramFault::WrongStart;
    QTest::newRow("kind 2") << QByteArray(card).replace(1, 1, "\x02") << TDatagramFault::UnknownKind;
    QTest::newRow("lock sub-kind 3") << QByteArray(card).replace(2, 1, "\x03") << TDatagramFault::UnknownSubKind;
    QTest::newRow("lock end not 3") << QByteArray(card).replace(21, 1, "\x02") << TDatagramFault::WrongEnd;
    QTest::newRow("switch end not 3") << bytes("02 03 5101AB0C 0012D687 01 00 02 03 01 00") << TDatagramFault::WrongEnd;
    QTest::newRow("31 February") << QByteArray(card).replace(14, 2, "\x02\x1F") << TDatagramFault::BadTime;
    QTest::newRow("month 13") << QByteArray(card).replace(14, 1, "\x0D") << TDatagramFault::BadTime;
    QTest::newRow("month 0") << QByteArray(card).replace(14, 1, "\x00", 1) << TDatagramFault::BadTime;
    QTest::newRow("hour 24") << QByteArray(card).replace(16, 1, "\x18") << TDatagramFault::BadTime;
    QTest::newRow("second 60") << QByteArray(card).replace(18, 1, "\x3C") << TDatagramFault::BadTime;
    // clang-format on
}

void TestDeviceDatagram::refused()
{
    QFETCH(QByteArray, datagram);
    QFETCH(TDatagramFault, fault);
    const TDeviceDatagram parsed = ParseDeviceDatagram(datagram);
    QCOMPARE(parsed.kind, TDeviceDatagram::Rejected);
    QCOMPARE(parsed.fault, fault);
    QCOMPARE(fuzzTarget(datagram), 0);
}

QTEST_APPLESS_MAIN(TestDeviceDatagram)
#include "tst_devicedatagram.moc"
