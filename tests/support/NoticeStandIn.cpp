#include "support/NoticeStandIn.h"

namespace {

void registerAs(NoticeStandIn::Standing standing, INoticeSink *sink)
{
    if (standing == NoticeStandIn::Standing::ForMainWindow)
        Notices::setMainWindowSink(sink);
    else
        Notices::setDirectSink(sink);
}

}

NoticeStandIn::NoticeStandIn(Standing standing) : FStanding(standing) { registerAs(FStanding, this); }

NoticeStandIn::~NoticeStandIn() { registerAs(FStanding, nullptr); }

void NoticeStandIn::showNotice(const QString &text, int flag)
{
    // Texts and flags grow together, so index i of each belongs to the same notice.
    texts << text;
    flags << flag;
}
