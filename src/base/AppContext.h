#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Event.h"

namespace base {

// The class-level state of one running app: every AppField's value, made on first use. A scene owns one,
// so two whole apps can run side by side in one process (two phones of one match) and a scene's end takes
// all of its state with it.
//
// One context is current on each thread; class-level fields read and write its values. The scene makes
// its own context current while it runs a frame, builds or tears down; outside every app (a tool, a test
// of one class) the process's default context is current.
class AppContext {
  public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The current context of this thread: the one made current last (while it lives), else the default.
    static AppContext& Current();
    // The process's context for code that runs outside every app.
    static AppContext& Default();
    // Makes `context` current until another is made current or it ends.
    static void MakeCurrent(AppContext& context);
    // How many contexts exist now, the default one included once it has been used.
    static std::size_t LiveCount();

    // Makes a context current for a block and puts the one before it back afterwards (when that one still
    // lives and nothing inside the block made a third one current).
    class Scope {
      public:
        explicit Scope(AppContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        std::uint64_t previous_;
        std::uint64_t entered_;
    };

    // How many fields hold a value here.
    std::size_t Size() const { return slots_.size(); }

    // The value under `key`, or null.
    void* Find(const void* key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }
    // Makes the value under `key` (there must be none yet).
    template <class T, class... Args>
    T& Emplace(const void* key, Args&&... args) {
        auto slot = std::make_unique<Slot<T>>(std::forward<Args>(args)...);
        T& value = slot->value;
        index_.emplace(key, &value);
        slots_.push_back(std::move(slot));
        return value;
    }

  private:
    struct SlotBase {
        virtual ~SlotBase() = default;
    };
    template <class T>
    struct Slot final : SlotBase {
        template <class... Args>
        explicit Slot(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };

    std::uint64_t serial_;
    std::unordered_map<const void*, void*> index_;
    std::vector<std::unique_ptr<SlotBase>> slots_;  // ended newest first
};

template <class T>
class AppField;

namespace detail {

// The operations a field of type T offers besides the plain value ones (none by default).
template <class Field, class T>
class AppFieldOperations {};

// An event field keeps the event's own calls: `RoomManager::OnJoinRoom.Add(...)`.
template <class Field, class... Args>
class AppFieldOperations<Field, Event<Args...>> {
  public:
    using Id = typename Event<Args...>::Id;
    Id Add(typename Event<Args...>::Handler handler) const { return Self().Add(std::move(handler)); }
    const Field& operator+=(typename Event<Args...>::Handler handler) const {
        Self().Add(std::move(handler));
        return static_cast<const Field&>(*this);
    }
    void Remove(Id id) const { Self().Remove(id); }
    void Clear() const { Self().Clear(); }
    bool Empty() const { return Self().Empty(); }
    std::size_t Count() const { return Self().Count(); }
    void Invoke(Args... args) const { Self().Invoke(args...); }

  private:
    Event<Args...>& Self() const { return static_cast<const Field&>(*this).Get(); }
};

struct NoInitial {};

}  // namespace detail

// A class-level field whose value belongs to the current app (AppContext). Declared where a plain static
// would be, and used like one: it converts to its value, takes assignments, calls through when the value is
// a function, keeps an event's calls, and `->` reaches members of other values (`*field` is the value
// itself, for what takes it by reference: std::exchange, a range-for; for a pointer, what it points to).
//
//   static inline base::AppField<bool> isFriendMatch{false};
//   static inline base::AppField<std::string> serverUrl{"ws://127.0.0.1:7350"};
//
// Each app's value starts as a copy of the initial value given here (or a value-initialised T).
template <class T>
class AppField : public detail::AppFieldOperations<AppField<T>, T> {
  public:
    AppField() = default;
    explicit AppField(T initial) requires std::copy_constructible<T> : initial_(std::move(initial)) {}
    AppField(const AppField&) = delete;
    AppField& operator=(const AppField&) = delete;

    // The value of the current app.
    T& Get() const { return In(AppContext::Current()); }
    // The value of a given app.
    T& In(AppContext& context) const {
        if (void* value = context.Find(this)) return *static_cast<T*>(value);
        if constexpr (std::copy_constructible<T>) {
            return context.Emplace<T>(this, initial_);
        } else {
            return context.Emplace<T>(this);
        }
    }

    operator T&() const { return Get(); }
    // The value; for a pointer, what it points to (as with the plain static it stands for).
    decltype(auto) operator*() const {
        if constexpr (std::is_pointer_v<T>) {
            return *Get();
        } else {
            return Get();
        }
    }
    // The members of the value; for a pointer, of what it points to.
    auto operator->() const {
        if constexpr (std::is_pointer_v<T>) {
            return Get();
        } else {
            return &Get();
        }
    }

    template <class U>
    requires std::assignable_from<T&, U&&> AppField& operator=(U&& value) {
        Get() = std::forward<U>(value);
        return *this;
    }

    template <class... Args>
    requires std::invocable<T&, Args&&...>
    decltype(auto) operator()(Args&&... args) const { return Get()(std::forward<Args>(args)...); }

    explicit operator bool() const requires std::is_class_v<T> && std::constructible_from<bool, T&> {
        return static_cast<bool>(Get());
    }

  private:
    [[no_unique_address]] std::conditional_t<std::copy_constructible<T>, T, detail::NoInitial> initial_{};
};

}  // namespace base
