#pragma once

// The operator as the tests see him, standing in for a notice sink that
// the program's wiring registers (app/WireWindows): the main window, or the
// message boxes before it exists. Registered as that sink while it lives;
// keeps what it was shown.

#include "core/NoticeSink.h"

#include <QList>
#include <QStringList>

class NoticeStandIn : public INoticeSink {
public:
    enum class Standing { ForMainWindow, ForMessageBoxes };
    explicit NoticeStandIn(Standing standing);
    ~NoticeStandIn() override;
    NoticeStandIn(const NoticeStandIn &) = delete;
    NoticeStandIn &operator=(const NoticeStandIn &) = delete;

    void showNotice(const QString &text, int flag) override;

    QStringList texts;
    QList<int> flags;

private:
    Standing FStanding;
};
