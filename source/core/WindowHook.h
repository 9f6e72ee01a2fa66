#pragma once

#include <functional>
#include <utility>
#include <vector>

// A way from a window to a modal window or device of a layer beside or above
// its own (the card windows to the front desk's room list, the record
// windows to the camera), or to what only the running program has; tests
// stand in for what it opens.
// The program's wiring (app/WireWindows) sets each one; while one is not
// set, what it opens stays disabled. Every hook names itself in one list as
// it is made, so a check of the wiring finds them all without a list of its
// own.
class TWindowHookBase {
public:
    TWindowHookBase(const TWindowHookBase &) = delete;
    TWindowHookBase &operator=(const TWindowHookBase &) = delete;

    const char *name() const { return FName; }
    virtual bool isSet() const = 0;
    virtual void clear() = 0;

    // Every hook of the program, in the order they were made.
    static const std::vector<TWindowHookBase *> &every();

protected:
    // name: the window and what it reaches ("makeCard.pickRoom").
    explicit TWindowHookBase(const char *name);
    virtual ~TWindowHookBase();

private:
    const char *FName;
};

template <typename Signature>
class TWindowHook;

template <typename Result, typename... Args>
class TWindowHook<Result(Args...)> final : public TWindowHookBase {
public:
    using Function = std::function<Result(Args...)>;

    explicit TWindowHook(const char *name) : TWindowHookBase(name) {}

    TWindowHook &operator=(Function function)
    {
        FFunction = std::move(function);
        return *this;
    }
    explicit operator bool() const { return bool(FFunction); }
    Result operator()(Args... args) const { return FFunction(std::forward<Args>(args)...); }
    const Function &function() const { return FFunction; }

    bool isSet() const override { return bool(FFunction); }
    void clear() override { FFunction = nullptr; }

private:
    Function FFunction;
};
