/*
 * Lists the affected cards and asks whether to go on. Confirm adds each card as a row of room,
 * kind and holder, then runs the dialog modally; only OK answers yes. Export saves the rows as
 * UTF-8 text through QSaveFile, so the chosen file is replaced only once the whole text has been
 * written.
 */
#include "frontdesk/dialogs/uEffectCards.h"
#include "ui_uEffectCards.h"

#include <QFileDialog>
#include <QSaveFile>

TfmEffectCards::TfmEffectCards(QWidget *parent) : TranslatedDialog(parent), ui(new Ui::TfmEffectCards)
{
    ui->setupUi(this);
    ui->lvCards->verticalHeader()->hide();
    ui->lvCards->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    applyLanguage();
}

TfmEffectCards::~TfmEffectCards() = default;

void TfmEffectCards::Add(const TAffectedCard &card)
{
    const int row = ui->lvCards->rowCount();
    ui->lvCards->insertRow(row);
    ui->lvCards->setItem(row, 0, new QTableWidgetItem(card.rom));
    ui->lvCards->setItem(row, 1, new QTableWidgetItem(card.kind));
    ui->lvCards->setItem(row, 2, new QTableWidgetItem(card.holder));
}

QByteArray TfmEffectCards::ExportText() const
{
    QStringList lines;
    QStringList titles;
    // A column without a header item is left out of the title line, so the titles can be fewer
    // than the fields below them.
    for (int column = 0; column < ui->lvCards->columnCount(); ++column)
        if (const QTableWidgetItem *title = ui->lvCards->horizontalHeaderItem(column))
            titles << title->text();
    lines << titles.join(u'\t');
    for (int row = 0; row < ui->lvCards->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < ui->lvCards->columnCount(); ++column)
            fields << ui->lvCards->item(row, column)->text();
        lines << fields.join(u'\t');
    }
    // The final CR LF ends the last line too; two cards give three lines, each followed by CR LF.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

void TfmEffectCards::ExportClick()
{
    QString path = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Text Files(*.txt)"));
    if (path.isEmpty())
        return;
    // The .txt ending is matched in any case: "rooms" is saved as "rooms.txt", while "ROOMS.TXT"
    // is kept as typed.
    if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        path += QStringLiteral(".txt");
    QSaveFile file(path);
    // A failed open, write or commit leaves any earlier file at that path as it was and shows the
    // save file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(ExportText()) < 0 || !file.commit())
        inform(file.errorString(), NoticeError);
}

bool TfmEffectCards::Confirm(QWidget *parent, const QList<TAffectedCard> &cards)
{
    TfmEffectCards form(parent);
    for (const TAffectedCard &card : cards)
        form.Add(card);
    return form.exec() == QDialog::Accepted;
}
