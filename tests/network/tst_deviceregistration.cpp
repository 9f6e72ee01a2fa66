// Registering the hotel's network devices with the real lock server, in
// SQLite and PostgreSQL: rooms, switches and common doors, one entry per
// device code, and a closed connection stopping the run; the whole list
// replaced in one call, or not at all.

#include "network/DeviceRegistration.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"

#include <QtTest>

class TestDeviceRegistration : public QObject {
    Q_OBJECT
private slots:
    void registersDevicesWithTheServer_data() { addEngineRows(); }
    void registersDevicesWithTheServer();
    void replacesTheDeviceListWhole_data() { addEngineRows(); }
    void replacesTheDeviceListWhole();
};

void TestDeviceRegistration::registersDevicesWithTheServer()
{
    QFETCH(Engine, engine);
    LookupFixture fixture;
    OPEN_FIXTURE(fixture, engine);
    NetworkLockHotel::build(fixture);
    LockServerFixture server;
    QVERIFY(server.start());
    auto client = server.client();

    TDeviceRegistration result = RegisterNetworkDevices(*client, fixture.db(), false, true);
    QCOMPARE(result.registered, 1);   // the switch of room 101; room 110's code is empty
    QVERIFY(client->ClearDeviceList().succeeded());
    result = RegisterNetworkDevices(*client, fixture.db(), true, true);
    QVERIFY(result.stoppedBy.done());
    QCOMPARE(result.registered, 10);
    QCOMPARE(result.refused, 0);

    // Door 5 shares room 101's code: the server keeps one entry per code.
    const QJsonArray list = server.dump().value("deviceList").toArray();
    QCOMPARE(list.size(), 9);
    const auto entry = [&](const QString &mac) {
        for (const QJsonValue &v : list)
            if (v.toObject().value("mac").toString() == mac)
                return v.toObject();
        return QJsonObject();
    };
    QCOMPARE(entry("A1000111").value("ip").toString(), QString("127.0.0.111"));
    QCOMPARE(entry("A1000111").value("kind").toInt(), 1);
    QCOMPARE(entry("A1000301").value("ip").toString(), QString());
    QCOMPARE(entry("A1000301").value("kind").toInt(), 4);
    QCOMPARE(entry("CD000032").value("ip").toString(), QString("127.0.0.252"));
    QCOMPARE(entry("S101").value("kind").toInt(), 3);

    client->close();
    result = RegisterNetworkDevices(*client, fixture.db(), true, false);
    QCOMPARE(result.stoppedBy.status, RemoteCallStatus::NotConnected);
    QCOMPARE(result.registered, 0);
}

void TestDeviceRegistration::replacesTheDeviceListWhole()
{
    QFETCH(Engine, engine);
    LookupFixture fixture;
    OPEN_FIXTURE(fixture, engine);
    NetworkLockHotel::build(fixture);
    NetworkLockHotel hotel(fixture);
    LockServerFixture server;
    QVERIFY(server.start());
    auto client = server.client();
    const auto listed = [&] { return server.dump().value("deviceList").toArray().size(); };

    QVERIFY(ReplaceNetworkDevices(*client, fixture.db(), false, true).succeeded());
    QCOMPARE(listed(), 1);
    // A lock without a device code: the server refuses the list and keeps its old one.
    hotel.addRoom(402, 1, 1, 1, 1, "127.0.0.102", "");
    const RemoteCallResult refused = ReplaceNetworkDevices(*client, fixture.db(), true, true);
    QVERIFY(refused.done());
    QVERIFY(!refused.succeeded());
    QCOMPARE(listed(), 1);
    hotel.exec("DELETE FROM roominfo WHERE room = 402");
    QVERIFY(ReplaceNetworkDevices(*client, fixture.db(), true, true).succeeded());
    QCOMPARE(listed(), 9);
}

QTEST_GUILESS_MAIN(TestDeviceRegistration)
#include "tst_deviceregistration.moc"
