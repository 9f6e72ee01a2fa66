#pragma once

#include <QApplication>
#include <QString>

// The program's application object. An error that escapes an event handler
// (a database failure inside a button's handler, say) would otherwise end
// the program; here it ends at ApplicationEvents1Exception and the program
// goes on with the next event.
class TLockApplication : public QApplication {
public:
    TLockApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The one handler of errors that no window handled: the debug log's error
// entry "Tessaryn Error:" + text, then a warning box "Error:" + text with the
// application title, shown once the event that failed has been left.
void ApplicationEvents1Exception(const QString &text);
