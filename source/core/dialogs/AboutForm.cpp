/*
 * Fills the about box once, in its constructor, and then applies the current language to it.
 */
#include "core/dialogs/AboutForm.h"
#include "ui_AboutForm.h"

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"

#include <QFileInfo>
#include <QPixmap>

TAboutForm::TAboutForm(QWidget *parent) : TranslatedDialog(parent), ui(std::make_unique<Ui::TAboutForm>())
{
    ui->setupUi(this);
    const QString logo = ProgramFolder::path() + QStringLiteral("pic/AboutImg.bmp");
    // A missing logo file only leaves the image empty.
    if (QFileInfo::exists(logo))
        ui->AboutLogo_Img->setPixmap(QPixmap(logo));
    ui->Company_Label->setText(ReadSaleInfo(1));
    ui->Tel_Label->setText(ReadSaleInfo(2));
    ui->Web_Label->setText(ReadSaleInfo(3));
    // The label is [AboutForm] HotelCode, or the English fallback, followed by the masked code.
    ui->lb_Pass->setText(
        SectionText(QStringLiteral("AboutForm"), QStringLiteral("HotelCode"), QStringLiteral("Hotel code:"))
        + Secrets::masked(LockSystemInfo.Pass));
    applyLanguage();
}

TAboutForm::~TAboutForm() = default;
