#pragma once

#include <memory>

namespace outpost {

// Anything that can be destroyed while others still point at it carries a life token.
// A Ref<T> keeps a weak link to that token and reads as null once the target is gone,
// so a reference kept across frames never dangles.
class Trackable {
public:
    Trackable() : token_(std::make_shared<char>(0)) {}
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable() = default;

    std::weak_ptr<void> LifeToken() const { return token_; }

protected:
    // Called when the target is destroyed: every Ref to it reads null from now on.
    void EndLife() { token_.reset(); }

private:
    std::shared_ptr<void> token_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Reset(other.Get());
    }

    void Reset(T* target = nullptr) {
        ptr_ = target;
        token_ = target ? static_cast<const Trackable*>(target)->LifeToken() : std::weak_ptr<void>{};
    }

    T* Get() const { return (ptr_ && !token_.expired()) ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> token_;
};

}  // namespace outpost
