#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <memory>

namespace Ui {
class TAboutForm;
}

// The about box: the logo (pic/AboutImg.bmp when present), the version, the
// seller's company, phone and web address (Db/Information.ini) and the hotel
// code, which is the hotel's card password and so is shown masked.
class TAboutForm : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;

private:
    std::unique_ptr<Ui::TAboutForm> ui;
};
