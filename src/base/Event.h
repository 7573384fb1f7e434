#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace base {

// A multicast event: any number of handlers, called in the order they were added.
// Handlers may add or remove handlers (themselves included) while the event runs; the change applies from
// the next Invoke.
//
//   button.onClick.Add([this] { OpenSettings(); });
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;

    // Adds a handler; the id removes it again.
    Id Add(Handler handler) {
        const Id id = ++lastId_;
        handlers_.push_back({id, std::move(handler)});
        return id;
    }
    Event& operator+=(Handler handler) {
        Add(std::move(handler));
        return *this;
    }
    void Remove(Id id) {
        std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { handlers_.clear(); }
    bool Empty() const { return handlers_.empty(); }
    std::size_t Count() const { return handlers_.size(); }

    void Invoke(Args... args) const {
        const auto snapshot = handlers_;  // handlers may change the list while it runs
        for (const auto& entry : snapshot) {
            if (entry.handler) entry.handler(args...);
        }
    }

  private:
    struct Entry {
        Id id;
        Handler handler;
    };
    std::vector<Entry> handlers_;
    Id lastId_ = 0;
};

}  // namespace base

// The engine layer's code names it as its own.
namespace platform {
using base::Event;
}  // namespace platform
