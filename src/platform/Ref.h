#pragma once

#include <memory>

namespace platform {

// Gives an object a token that weak references can watch; the token dies with the object.
class Lifetime {
  public:
    Lifetime() = default;
    Lifetime(const Lifetime&) : token_(std::make_shared<char>()) {}  // a copy is a new object
    Lifetime& operator=(const Lifetime&) { return *this; }
    std::weak_ptr<char> Watch() const { return token_; }

  private:
    std::shared_ptr<char> token_ = std::make_shared<char>();
};

// A weak reference to a node or component: Get() is null once the object has been deleted (at the end of the
// frame in which it was destroyed). Use it for references that may outlive their target.
//
//   Ref<Button> ok = okButton;   ...   if (auto* b = ok.Get()) b->SetInteractable(false);
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(T* object)
        : object_(object), token_(object ? object->GetLifetime().Watch() : std::weak_ptr<char>{}) {}
    Ref(T& object) : Ref(&object) {}

    T* Get() const { return token_.expired() ? nullptr : object_; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { *this = Ref(); }

  private:
    T* object_ = nullptr;
    std::weak_ptr<char> token_;
};

}  // namespace platform
