#pragma once

// Test hotels made once per engine and shared by the functions of one test
// program: for tests that only read, or that roll back what they write.

#include "support/Engines.h"
#include "support/LookupFixture.h"

#include "core/DbConnection.h"

#include <functional>
#include <map>
#include <memory>

class HotelCache {
public:
    // Fills a new fixture with the rows of the test program's hotel.
    using Builder = std::function<void(LookupFixture &)>;

    explicit HotelCache(Builder build);
    ~HotelCache();
    HotelCache(const HotelCache &) = delete;
    HotelCache &operator=(const HotelCache &) = delete;

    // The hotel of the engine, made and filled on first use; null, with a
    // warning, when it cannot be made.
    LookupFixture *hotel(Engine engine);
    void clear();

private:
    Builder FBuild;
    std::map<Engine, std::unique_ptr<LookupFixture>> FHotels;
};

// Inside a test function: `name` is the cached hotel of the engine, and what
// the test writes is rolled back when the function returns. A test that
// commits needs a fixture of its own.
#define ROLLED_BACK_HOTEL(cache, engine, name)   \
    REQUIRE_ENGINE(engine);                      \
    LookupFixture *name = (cache).hotel(engine); \
    QVERIFY(name);                               \
    DbTransaction name##Transaction(name->db()); \
    QVERIFY(name##Transaction.isActive())
