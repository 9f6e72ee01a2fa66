// The fail-safe card window on SQLite and PostgreSQL with the simulated
// encoder: the holder is picked from the staff, the room shows its name and
// card count, the card made is recorded for the picked holder; closing
// without new fail-safe cards asks nothing, closing after one offers the
// loss report of the fail-safe cards.

#include "cards/dialogs/FailSafeCard_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "core/CardType.h"
#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "support/SimulatedEncoder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// The window whose questions are kept and answered OK.
class AskingForm : public Recording<TFailSafeCard_Form> {
public:
    using Recording<TFailSafeCard_Form>::Recording;
    QStringList questions;

protected:
    bool ask(const QString &text, int, const QString &) override
    {
        questions << text;
        return true;
    }
};

}

class TestFailSafeCardDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void makesTheCardForThePickedStaff_data() { addEngineRows(); }
    void makesTheCardForThePickedStaff();
};

void TestFailSafeCardDialog::makesTheCardForThePickedStaff()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Lin')"));
    f.exec(QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Bo')"));
    RecordingNetwork network;
    AskingForm form(nullptr, f.db(), LibraryCardEncoder(), network);
    auto *staff = form.findChild<QComboBox *>(QStringLiteral("ComboBox_Staffer"));
    QCOMPARE(staff->count(), 2);
    QCOMPARE(staff->currentText(), QStringLiteral("Bo"));

    // Nothing made yet: the window closes without a question.
    form.show();
    form.findChild<QPushButton *>(QStringLiteral("Close_Bt"))->click();
    QVERIFY(form.questions.isEmpty());
    QVERIFY(!form.isVisible());

    form.findChild<QSpinBox *>(QStringLiteral("SpinEdit_Room"))->setValue(102);
    QVERIFY(!form.findChild<QLineEdit *>(QStringLiteral("Edit_RoomName"))->text().isEmpty());
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("Edit_CardCount"))->text(), QStringLiteral("0"));
    staff->setCurrentIndex(1);
    const QString rom = encoder.createCard();
    form.findChild<QPushButton *>(QStringLiteral("Confirm_Bt"))->click();
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("Edit_CardCount"))->text(), QStringLiteral("1"));
    QCOMPARE(f.scalar(QStringLiteral("SELECT holder FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("Lin"));

    // A new fail-safe card: closing offers the loss report of the fail-safe cards.
    bool lossPageShown = false;
    QTimer::singleShot(0, this, [&] {
        auto *loss = qobject_cast<TMakeCard_Form *>(QApplication::activeModalWidget());
        if (!loss)
            return;
        const TSpecialCardRequest request = loss->Request();
        lossPageShown = request.kind == TSpecialCard::Loss && request.lossCardType == ctFailSafe;
        loss->reject();
    });
    form.show();
    form.findChild<QPushButton *>(QStringLiteral("Close_Bt"))->click();
    QCOMPARE(form.questions.size(), 1);
    QVERIFY(lossPageShown);
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestFailSafeCardDialog)
#include "tst_failsafecarddialog.moc"
