#pragma once

#include "hotel/SystemSettings.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QColor>

#include <functional>
#include <optional>
#include <memory>

class QAbstractButton;
class QGroupBox;
class QTimer;

namespace Ui {
class TSystemInfo_Form;
}

// The handheld devices the settings dialog talks to. The program's wiring
// (app/WireWindows) sets them over the installed devices; while a function is not registered its
// device counts as absent and its page and buttons stay hidden or disabled.
// Every device call returns the device state (0 done), which the dialog
// shows through the language object's handheld texts.
struct TSystemInfoFormHooks {
    // The lock programmer (first handheld model).
    std::function<bool()> handsetPresent;
    std::function<int(const QDateTime &now)> setHandsetTime;
    std::function<int(const QString &hotelCode, int sector)> setHandsetParameters;
    // An empty password removes the device's password.
    std::function<int(const QString &password)> setHandsetPassword;
    // The meal terminal (second model) and its dialog.
    std::function<bool()> mealTerminalPresent;
    std::function<void(QWidget *parent)> openMealTerminal;
};

// "系统配置": every setting of the workstation in one dialog. The controls
// show a TSystemSettings; apply validates all of it and writes it in one go
// (ApplySystemSettings), so a refused field leaves every file as it was.
// Apply is enabled while the controls differ from what was loaded.
class TSystemInfo_Form : public TranslatedDialog {
    Q_OBJECT
public:
    explicit TSystemInfo_Form(QWidget *parent = nullptr);
    ~TSystemInfo_Form() override;

    static TSystemInfoFormHooks &Hooks()
    {
        static TSystemInfoFormHooks hooks;
        return hooks;
    }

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
