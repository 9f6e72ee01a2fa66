#include "core/LargePages.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// The anonymous memory this process holds (RssAnon), in KiB; -1 where the
// system does not say.
qint64 residentAnonKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

constexpr std::size_t kLargePage = std::size_t(2) << 20;

}

class tst_LargePages : public QObject {
    Q_OBJECT
private slots:
    void blocksHoldTheirSize_data();
    void blocksHoldTheirSize();
    void freedBlocksLeaveMemory();
    void tailHoldsOnlyWhatItUses();
};

void tst_LargePages::blocksHoldTheirSize_data()
{
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("empty") << qulonglong(0);
    QTest::newRow("small") << qulonglong(1000);
    QTest::newRow("a page") << qulonglong(4096);
    QTest::newRow("just under a large page") << qulonglong(kLargePage - 1);
    QTest::newRow("a large page") << qulonglong(kLargePage);
    QTest::newRow("50,000 rooms' worth") << qulonglong(12000000);
}

void tst_LargePages::blocksHoldTheirSize()
{
    QFETCH(qulonglong, bytes);
    auto *block = static_cast<unsigned char *>(AllocateLargeBlock(bytes));
    QVERIFY(block);
    if (bytes >= kLargePage)
        QCOMPARE(reinterpret_cast<std::uintptr_t>(block) % kLargePage, std::uintptr_t(0));
    std::memset(block, 0xA5, bytes);
    if (bytes > 0)
        QCOMPARE(block[bytes - 1], 0xA5);
    FreeLargeBlock(block);
    FreeLargeBlock(nullptr);
}

// A reload builds a new block and frees the old one: however often that
// happens, what was freed leaves the process, not just the first time,
// while what was allocated after it (the rooms' texts) lives on.
void tst_LargePages::freedBlocksLeaveMemory()
{
    if (residentAnonKiB() < 0)
        QSKIP("the system does not say what the process holds");
    constexpr std::size_t bytes = 12000000;
    for (int round = 0; round < 3; ++round) {
        const qint64 before = residentAnonKiB();
        void *block = AllocateLargeBlock(bytes);
        QVERIFY(block);
        std::memset(block, 1, bytes);
        std::unique_ptr<char[]> after(new char[64]);
        QVERIFY2(residentAnonKiB() - before >= qint64(bytes / 1024) * 9 / 10, "the block was not filled");
        FreeLargeBlock(block);
        const qint64 kept = residentAnonKiB() - before;
        QVERIFY2(kept < 1024, qPrintable(QStringLiteral("round %1 kept %2 KiB").arg(round).arg(kept)));
    }
}

// The rooms rarely fill whole large pages: the stretch past the last whole
// one holds what it uses, not another 2 MiB.
void tst_LargePages::tailHoldsOnlyWhatItUses()
{
    if (residentAnonKiB() < 0)
        QSKIP("the system does not say what the process holds");
    constexpr std::size_t bytes = 2 * kLargePage + 64 * 1024;
    const qint64 before = residentAnonKiB();
    void *block = AllocateLargeBlock(bytes);
    QVERIFY(block);
    std::memset(block, 1, bytes);
    const qint64 held = residentAnonKiB() - before;
    FreeLargeBlock(block);
    QVERIFY2(held < qint64(bytes / 1024) + 1024,
             qPrintable(QStringLiteral("%1 KiB held for %2 KiB used").arg(held).arg(bytes / 1024)));
}

QTEST_GUILESS_MAIN(tst_LargePages)
#include "tst_largepages.moc"
