/*
 * Builds each engine's fixture on first request and keeps it in a map, so later calls return the
 * same one. A fixture that cannot be created or filled is discarded rather than cached, so the
 * next call tries again.
 */
#include "support/HotelCache.h"

HotelCache::HotelCache(Builder build) : FBuild(std::move(build)) {}

HotelCache::~HotelCache() = default;

LookupFixture *HotelCache::hotel(Engine engine)
{
    const auto it = FHotels.find(engine);
    if (it != FHotels.end())
        return it->second.get();
    auto made = std::make_unique<LookupFixture>();
    QString error;
    if (!made->create(engine, &error)) {
        qWarning("cannot make the test hotel: %s", qPrintable(error));
        return nullptr;
    }
    try {
        FBuild(*made);
    } catch (const DbError &e) {
        qWarning("cannot fill the test hotel: %s", qPrintable(e.message()));
        return nullptr;
    }
    return FHotels.emplace(engine, std::move(made)).first->second.get();
}

void HotelCache::clear() { FHotels.clear(); }
