/*
 * Counts references by hand: retain adds one, release takes one off and deletes the object at
 * zero. autorelease takes no reference of its own, so it hands an existing one to the pool, and
 * drain releases it later. No lock guards the count or the pool.
 */
#include "engine/Ref.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace engine {

namespace {
std::vector<Ref*>& pool() {
    static std::vector<Ref*> p;
    return p;
}
}  // namespace

Ref::~Ref() = default;

void Ref::retain() {
    assert(m_refs > 0);
    ++m_refs;
}

void Ref::release() {
    assert(m_refs > 0);
    if (--m_refs == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

void AutoreleasePool::add(Ref* ref) {
    pool().push_back(ref);
}

void AutoreleasePool::drain() {
    // Releasing may destroy objects that autorelease others in their destructors.
    while (!pool().empty()) {
        std::vector<Ref*> batch;
        // Swapped out first, so add can push into the pool without disturbing the loop below; the
        // outer loop picks up the newcomers.
        batch.swap(pool());
        for (Ref* r : batch)
            r->release();
    }
}

bool AutoreleasePool::contains(const Ref* ref) {
    return std::find(pool().begin(), pool().end(), ref) != pool().end();
}

std::size_t AutoreleasePool::size() {
    return pool().size();
}

}  // namespace engine
