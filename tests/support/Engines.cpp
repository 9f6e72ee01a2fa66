/*
 * Maps each Engine to its row name and connection type, and adds QTest data columns and rows, one
 * row per engine in AllEngines order.
 */
#include "support/Engines.h"

#include <QTest>

const char *engineName(Engine engine) { return engine == Engine::Sqlite ? "sqlite" : "postgres"; }

int connType(Engine engine) { return engine == Engine::Sqlite ? 0 : 1; }

void addEngineColumn() { QTest::addColumn<Engine>("engine"); }

void addEngineRows()
{
    addEngineColumn();
    for (Engine engine : AllEngines)
        QTest::newRow(engineName(engine)) << engine;
}
