#pragma once

#include <QString>

#include <stdexcept>

// A database failure, with the engine's message and, where the engine gave
// one, its error code (PostgreSQL: the SQLSTATE, such as 40P01 for a deadlock).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, const QString &code = QString())
        : std::runtime_error(message.toStdString()), FCode(code)
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    const QString &code() const { return FCode; }

private:
    QString FCode;
};
