#include "core/dialogs/TranslatedDialog.h"

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/dialogs/LanguageForms.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>

namespace {
const char *const kInstalledProperty = "_dialogLanguageInstalled";
}

TranslatedDialog::TranslatedDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

bool TemplateExportCodeAccepted(const QString &typed) { return typed == ReadTemplateExportCode(); }

bool RunTemplateExport(QWidget *window)
{
    QPointer<QWidget> guard(window);
    if (QMessageBox::warning(window, QStringLiteral("提示"), QStringLiteral("文件不存在，请重新选择！"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    bool ok = false;
    const QString typed = QInputDialog::getText(window, QStringLiteral("验证 "), QStringLiteral("请输入验证码:"),
                                                QLineEdit::Normal, QString(), &ok);
    if (!ok || !guard || !TemplateExportCodeAccepted(typed))
        return false;
    QString error;
    if (!LoadForm(window, &error)) {
        QMessageBox::warning(window, VelLang.GetValue(0), error);
        return false;
    }
    return true;
}

void InstallDialogLanguage(QWidget *window)
{
    if (!window || window->property(kInstalledProperty).toBool())
        return;
    window->setProperty(kInstalledProperty, true);

    VelLang.SetLanguageID(LockSystemInfo.LanguageID);
    if (LockSystemInfo.LSet)
        SetForm(window);

    auto *exportChord = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), window);
    exportChord->setContext(Qt::WindowShortcut);
    QObject::connect(exportChord, &QShortcut::activated, window, [window] { RunTemplateExport(window); });

    // A dialog closes on Esc by itself; other windows get the same.
    if (!qobject_cast<QDialog *>(window)) {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    }
}
