/*
 * Adds the schema's non-unique lookup indexes, using the SQL dialect of the connection's driver,
 * and throws DbError when the driver has no dialect or an index fails.
 */
#include "core/LookupIndexes.h"

#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/DbError.h"
#include "core/SqlDialect.h"

void CreateLookupIndexes(const QSqlDatabase &db)
{
    const SqlDialect *dialect = SqlDialect::forDriver(db.driverName());
    if (!dialect)
        throw DbError(QStringLiteral("No SQL dialect for the driver %1.").arg(db.driverName()));
    QString error;
    if (!CreateIndexes(
            db, *dialect, Db::LockSchema(), [](const Db::IndexDef &index) { return !index.unique; }, &error))
        throw DbError(error);
}
