#pragma once

#include "hotel/SystemSettings.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QColor>

#include <optional>
#include <memory>

class QAbstractButton;
class QGroupBox;
class QTimer;

namespace Ui {
class TSystemInfo_Form;
}

// "系统配置": every setting of the workstation in one dialog. The controls
// show a TSystemSettings; apply validates all of it and writes it in one go
// (ApplySystemSettings), so a refused field leaves every file as it was.
// Apply is enabled while the controls differ from what was loaded. The
// handheld page talks to the installed devices directly (hidden while the
// lock programmer is absent); every device call returns the device state (0
// done), which the dialog shows through the language object's handheld
// texts.
class TSystemInfo_Form : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TSystemInfo_Form(QWidget *parent = nullptr);
    ~TSystemInfo_Form() override;

    // Opens the dialog modally when the logged-on operator's group has the
    // system-settings right; true when settings were applied.
    static bool Execute(QWidget *parent);

    // What the controls hold now.
    TSystemSettings FormSettings() const;
    bool isChanged() const { return FIsChang; }
    bool applied() const { return FApplied; }

    // A named text of the dialog's section ([SystemInfo_Form]).
    static QString Text(const char *key, const QVariantList &args = {});
    // What a failed apply tells: nothing changed, or which parts hold their
    // new values all the same (everything else stays as it was).
    static QString NotSavedText(const TSettingsApplyResult &result);

    // What to do with changes not applied when the dialog closes.
    enum class TUnappliedAnswer { Apply, Discard, Cancel };

    // Closing (Close, the close box, Esc) with changes not applied asks
    // first: apply them, drop them, or stay in the dialog.
    void reject() override;

protected:
    // The question about changes not applied; tests answer it instead.
    virtual TUnappliedAnswer askUnapplied();
    // The colour chooser of a colour box; tests pick instead.
    virtual std::optional<QColor> chooseColor(const QColor &initial);
    // Asks the program to end (renamed states, another lock type); tests record it.
    virtual void requestEnd();

private:
    void fillLists();
    void showPages();
    void GetSystemSettings();
    void showSettings(const TSystemSettings &s);
    void showColor(QAbstractButton *box, TColor color);
    void ControlsChanged();
    void updateDependentControls();
    void LocalServerClick();
    void ColorClick(int index);
    void BrowseClick();
    void ApplyClick();
    void DefaultClick();
    void showHandsetResult(int state);
    void HandsetTimeClick();
    void HandsetParametersClick();
    void HandsetPasswordClick();
    void HandsetManageClick();
    void connectChanges();
    QList<QAbstractButton *> colorBoxes() const;

    std::unique_ptr<Ui::TSystemInfo_Form> ui;
    TSystemSettings FLoaded;
    TRoomColors FColors{};
    bool FIsChang = false;
    bool FApplied = false;
    bool FShowing = false;
    QTimer *FClock = nullptr;
};
