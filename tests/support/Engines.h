#pragma once

// The two database engines every database test runs on, as rows of a
// data-driven test.

#include "support/TestSupport.h"

#include <QMetaType>

#include <array>

enum class Engine { Sqlite, Postgres };
Q_DECLARE_METATYPE(Engine)

inline constexpr std::array<Engine, 2> AllEngines{Engine::Sqlite, Engine::Postgres};

// "sqlite" or "postgres", the name each row starts with.
const char *engineName(Engine engine);
// The connection kind of the settings: 0 SQLite, 1 PostgreSQL.
int connType(Engine engine);

// The column "engine" of a data-driven test.
void addEngineColumn();
// The column and one row per engine, for a test with no other data.
void addEngineRows();

// Inside a test function: a PostgreSQL row needs the test server (skipped,
// or failed under CI, when it is not running).
#define REQUIRE_ENGINE(engine)            \
    do {                                  \
        if ((engine) == Engine::Postgres) \
            REQUIRE_POSTGRES();           \
    } while (0)
