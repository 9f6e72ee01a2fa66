/*
 * Keeps the values behind TRecordValue handles in one process-wide store per value type, guarded
 * by that store's mutex. A handle holds a 1-based slot id, each copy of a handle raises the slot's
 * count, and the release that brings the count to zero clears the value and puts the id on a free
 * list for the next assign. The file also tests whether a card record as read has all its stored
 * fields zero.
 */
#include "cards/LockMake.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

// The values behind the handles of one type: slot id - 1, with a count of
// the handles that share it. Freed entries are reused.
template <typename T>
struct ValueStore {
    // One shared value and the number of handles that point at it.
    struct Slot {
        T value;
        int refs = 0;
    };
    QMutex lock;
    QList<Slot> entries;
    QList<quint32> freeIds;

    // A function-local static, so each value type gets its own store, built on first use.
    static ValueStore &instance()
    {
        static ValueStore store;
        return store;
    }
};

}

template <typename T>
void TRecordValue<T>::assign(const T &value)
{
    // An empty value takes no slot, because id 0 already stands for the empty value.
    if (value.isEmpty()) {
        FId = 0;
        return;
    }
    auto &store = ValueStore<T>::instance();
    QMutexLocker locker(&store.lock);
    if (!store.freeIds.isEmpty()) {
        // Reuses the id freed last: if ids 3 and then 5 were freed, the next value takes 5 and
        // overwrites slot 4.
        FId = store.freeIds.takeLast();
        store.entries[FId - 1] = {value, 1};
    } else {
        store.entries.append({value, 1});
        // The id is the slot's 1-based position, so the first value stored gets id 1 in slot 0.
        FId = static_cast<quint32>(store.entries.size());
    }
}

template <typename T>
void TRecordValue<T>::release()
{
    if (FId == 0)
        return;
    auto &store = ValueStore<T>::instance();
    QMutexLocker locker(&store.lock);
    auto &slot = store.entries[FId - 1];
    if (--slot.refs == 0) {
        // Resetting the value lets a freed slot drop its string or picture data at once, not when
        // the slot is reused.
        slot.value = T();
        store.freeIds.append(FId);
    }
    FId = 0;
}

template <typename T>
TRecordValue<T>::TRecordValue(const TRecordValue &other) : FId(other.FId)
{
    if (FId == 0)
        return;
    auto &store = ValueStore<T>::instance();
    QMutexLocker locker(&store.lock);
    ++store.entries[FId - 1].refs;
}

template <typename T>
TRecordValue<T> &TRecordValue<T>::operator=(const TRecordValue &other)
{
    if (this != &other) {
        // The new reference is taken before the old one is released, so assigning a handle that
        // shares this handle's slot never lets the count reach zero in between.
        TRecordValue copy(other);
        release();
        FId = copy.FId;
        // Clearing the temporary's id keeps its destructor from releasing the reference this
        // handle now owns.
        copy.FId = 0;
    }
    return *this;
}

template <typename T>
TRecordValue<T> &TRecordValue<T>::operator=(const T &value)
{
    release();
    assign(value);
    return *this;
}

template <typename T>
TRecordValue<T>::~TRecordValue()
{
    release();
}

template <typename T>
T TRecordValue<T>::value() const
{
    if (FId == 0)
        return T();
    auto &store = ValueStore<T>::instance();
    QMutexLocker locker(&store.lock);
    return store.entries[FId - 1].value;
}

// The member functions are defined only in this file, so these two types are the only ones the
// program can use.
template class TRecordValue<QString>;
template class TRecordValue<QByteArray>;

namespace {

template <typename T, std::size_t N>
bool allZero(const std::array<T, N> &words)
{
    return std::all_of(words.begin(), words.end(), [](T w) { return w == 0; });
}

}

bool IsBlankCard(const TLock_Make &card)
{
    // Rom, rOverride, rPasswordmode, rDeadboltoverride and the handle fields are not checked.
    return allZero(card.Pass) && card.Building == 0 && allZero(card.Floor) && allZero(card.District)
           && allZero(card.Room) && card.enOverride == 0 && allZero(card.FlagBit) && allZero(card.TimeWindow)
           && allZero(card.StartTime) && allZero(card.EndTime);
}
