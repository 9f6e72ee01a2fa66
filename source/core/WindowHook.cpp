/*
 * Keeps a registry of every live hook: each base constructor appends itself and its destructor
 * removes it, so every() lists them in order of construction.
 */
#include "core/WindowHook.h"

#include <algorithm>

namespace {

std::vector<TWindowHookBase *> &hooks()
{
    static std::vector<TWindowHookBase *> every;
    return every;
}

}

TWindowHookBase::TWindowHookBase(const char *name) : FName(name) { hooks().push_back(this); }

TWindowHookBase::~TWindowHookBase()
{
    std::vector<TWindowHookBase *> &every = hooks();
    every.erase(std::remove(every.begin(), every.end(), this), every.end());
}

const std::vector<TWindowHookBase *> &TWindowHookBase::every() { return hooks(); }
