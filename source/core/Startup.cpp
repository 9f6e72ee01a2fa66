/*
 * Runs the start-up steps that need no window: loading the settings and the language, handing the
 * ini path to the encoder library, and opening the database. Both entry points report problems
 * through optional out-parameters, which setText writes only when the caller passed one. Encoder
 * problems are logged and shown but never stop the start, while ConnectDatabase returns false so
 * the caller can act on a database that did not open.
 */
#include "core/Startup.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/PasswordHash.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// The encoder result for an argument the library cannot take.
constexpr qint16 kEncoderBadArgument = -8;

// A settings or language file far beyond any real size is not read: the
// defaults and the built-in texts stand in for it. The operator is told
// which file, so it can be put right.
void warnOfOversizedFiles()
{
    // Each of the two files over IniFile::kMaxBytes gets its own log entry and error notice; the
    // limit is shown in whole MiB by integer division.
    for (const QString &path : {ProgramFolder::iniPath(), VelLang.LanguageFileName()}) {
        if (!IniFile::isTooLarge(path))
            continue;
        const QString text =
            VelText("Startup", "FileTooLarge", {QDir::toNativeSeparators(path), IniFile::kMaxBytes / (1024 * 1024)});
        DebugLog.SaveError(text);
        Notices::send(text, NoticeError);
    }
}

}

bool LoadSettingsAndInitEncoder(const EncodeInitCall &encodeInit, QString *encoderFailure)
{
    LoadSettings();
    PasswordHash::setHashCost(TPasswordHashCost::fromIni());
    VelLang.SetLanguageID(LockSystemInfo.LanguageID);
    LoadQtTranslations(LockSystemInfo.LanguageID);
    // Runs after the language switch, so the warning comes in the settings' language.
    warnOfOversizedFiles();

    // Cleared first, so an empty encoderFailure after the call means the encoder took the path.
    setText(encoderFailure, QString());
    const QString iniPath = ProgramFolder::iniPath();
    // The limit counts UTF-8 bytes, not characters: a 100-character path of three-byte characters
    // is 300 bytes and is refused.
    const qsizetype bytes = iniPath.toUtf8().size();
    if (bytes > kEncodeInitPathMax) {
        const QString text = VelLang.MakeCardText(kEncoderBadArgument) + QLatin1Char('\n')
                             + VelText("Startup", "EncoderPathTooLong", {bytes, kEncodeInitPathMax}) + QLatin1Char('\n')
                             + QDir::toNativeSeparators(iniPath);
        DebugLog.SaveError(QStringLiteral("Encoder set-up refused: ") + text);
        Notices::send(text, NoticeError);
        setText(encoderFailure, text);
        // True even on refusal: the start goes on without the encoder.
        return true;
    }

    // Without a wired call the result is 0, which is handled as a failed set-up.
    const int result = encodeInit ? encodeInit(iniPath) : 0;
    if (result != 1) {
        // MakeCardMsgBox shows the text itself.
        const QString text = VelLang.MakeCardMsgBox(static_cast<qint16>(result));
        DebugLog.SaveError(QStringLiteral("Encoder set-up failed (%1): %2").arg(result).arg(text));
        setText(encoderFailure, text);
    }
    return true;
}

bool ConnectDatabase(Tdm &dataModule, QString *reason, QString *caption)
{
    setText(caption, QString());
    const DbSettings settings = DbSettings::fromIni();
    const QString problem = settings.problem();
    if (!problem.isEmpty()) {
        setText(reason, problem);
        return false;
    }
    // Only ConnType 0 checks the file first, so a missing SQLite file gets its own text and
    // caption instead of the driver's error.
    if (settings.connType == 0) {
        const QString path = settings.sqlitePath();
        if (!QFileInfo(path).isFile()) {
            setText(reason, VelText("Startup", "FileMissing") + u'\n' + QDir::toNativeSeparators(path));
            setText(caption, VelText("Startup", "FileMissingCaption"));
            return false;
        }
    }
    QString error;
    if (dataModule.ConnectDatabase(settings, &error))
        return true;
    // The data module's own error goes on a second line under the settings' description.
    setText(reason, VelText("Startup", "DatabaseNotOpened", {settings.describe()}) + u'\n' + error);
    return false;
}

bool UpdateRoomStates() { return true; }
