#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A widget of the form by object name; the test program stops when it is missing.
template <typename W>
W *namedChild(QObject &form, const char *name)
{
    W *widget = form.findChild<W *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}
template <typename W>
W *namedChild(QObject *form, const char *name)
{
    return namedChild<W>(*form, name);
}

// A fresh program folder for one test: $TESSARYN_HOME points at a temporary
// folder for the object's lifetime.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    QString path() const { return FDir.path() + QLatin1Char('/'); }
    QString file(const QString &relative) const { return path() + relative; }
    void writeFile(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir FDir;
    QByteArray FOldHome;
    bool FHadHome = false;
};

// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString &path);

// Every file of a folder (hidden ones too) by name with a hash of its
// contents, and every folder in it by name with "folder": equal maps show
// nothing in it was touched.
QMap<QString, QByteArray> FolderContents(const QString &folder);

// The throwaway PostgreSQL server that scripts/test starts.
struct PgTestServer {
    QString host, user, password, bin;
    int port = 0;
    static bool available();
    static PgTestServer fromEnvironment();
    // A database name unique to this test process.
    static QString uniqueDatabaseName(const QString &prefix);
};

// Inside a test function: skip when no test server is there, fail under CI.
#define REQUIRE_POSTGRES()                                                         \
    do {                                                                           \
        if (!PgTestServer::available()) {                                          \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))               \
                QFAIL("PostgreSQL test server missing (scripts/test starts it)");  \
            QSKIP("PostgreSQL test server not running; run through scripts/test"); \
        }                                                                          \
    } while (0)
