#include "LookupIndexes.h"

#include "DbSchema.h"
#include "LookupSupport.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

struct LookupIndex {
    QLatin1String name;
    QLatin1String table;
    QList<QLatin1String> columns;
};

QList<LookupIndex> lookupIndexes()
{
    namespace M = Db::MakeCardRecord;
    namespace G = Db::GuestInRecord;
    return {
        {QLatin1String("ix_makecardrecord_rom"), M::table, {M::rom, M::cardstatus}},
        {QLatin1String("ix_makecardrecord_room"), M::table, {M::room, M::cardstatus, M::cardtype}},
        {QLatin1String("ix_makecardrecord_type"), M::table, {M::cardtype, M::cardstatus, M::endtime}},
        {QLatin1String("ix_guestinrecord_rom"), G::table, {G::rom, G::enoverride}},
        {QLatin1String("ix_guestinrecord_room"), G::table, {G::room, G::enoverride}},
    };
}

}

void CreateLookupIndexes(const QSqlDatabase &db)
{
    for (const LookupIndex &index : lookupIndexes()) {
        QStringList columns;
        for (QLatin1String c : index.columns)
            columns << c;
        // Unprepared: PostgreSQL prepares no DDL.
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                            .arg(index.name, index.table, columns.join(QStringLiteral(", ")))))
            throw LookupSupport::DbError(query.lastError().text());
    }
}
