#pragma once

#include "core/DbError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Bound statements that raise DbError on failure, the checks a value passes
// before any statement, and reading values that the two engines hand back in
// different shapes.
namespace Sql {

// Raises DbError, with a text for the operator, when a value is text holding
// a NUL character: no engine stores one, and PostgreSQL's driver would cut
// the statement there. Called before any statement is sent.
void refuseNulCharacters(const QVariantList &values);

// The one check of a text the operator typed to find rows by a text column
// (`table`.`column` of the schema): raises DbError, with a text for him,
// before any statement, when the text holds a NUL character or is longer
// than the column is wide (no row could match it, and SQLite refuses so long
// a LIKE pattern). Returns the text for the caller's statement.
const QString &checkTypedFilter(const QString &text, QLatin1String table, QLatin1String column);

// Prepares `sql`, binds `values` in order and runs it; raises DbError on
// failure (and refuses values with NUL characters first).
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// The first column of the first row, or `fallback` when there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QVariant &fallback);

// A text to be found literally by LIKE ... ESCAPE '\': its backslashes,
// "%" and "_" escaped.
QString escapeLike(const QString &text);

int toInt(const QVariant &value, int fallback = 0);
bool toBool(const QVariant &value, bool fallback = false);

}
