#pragma once

#include <utility>

namespace engine {

// Intrusive reference count for every engine object that lives in the scene graph or a cache.
// Objects start with one reference; create() hands them to the autorelease pool, which drops
// that reference at the end of the frame unless someone retained the object meanwhile.
// Main thread only.
class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    Ref* autorelease();
    int refCount() const { return m_refs; }

  protected:
    Ref() = default;
    virtual ~Ref();

  private:
    int m_refs = 1;
};

// The per-frame pool: the Director drains it at the end of every frame.
class AutoreleasePool {
  public:
    static void add(Ref* ref);
    static void drain();
    static bool contains(const Ref* ref);
    static std::size_t size();
};

// Makes an engine object the only sanctioned way (no raw new in game code): the object comes
// back autoreleased, exactly like a create() factory.
template <class T, class... Args>
T* make(Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    obj->autorelease();
    return obj;
}

// Owning handle: holds one reference for as long as it lives.
template <class T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(T* p) : m_p(p) {  // NOLINT(google-explicit-constructor)
        if (m_p) m_p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.m_p) {}
    RefPtr(RefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~RefPtr() { reset(); }
    RefPtr& operator=(const RefPtr& o) {
        RefPtr tmp(o);
        std::swap(m_p, tmp.m_p);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    RefPtr& operator=(T* p) {
        RefPtr tmp(p);
        std::swap(m_p, tmp.m_p);
        return *this;
    }
    void reset() {
        T* p = m_p;
        m_p = nullptr;
        if (p) p->release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const T* p) const { return m_p == p; }
    bool operator!=(const T* p) const { return m_p != p; }

  private:
    T* m_p = nullptr;
};

}  // namespace engine
