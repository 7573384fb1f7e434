#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A multicast event: listeners are called in the order they were added.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    // Returns the listener's id for Remove.
    int32_t Add(Handler handler) {
        _listeners.push_back({++_lastId, std::move(handler)});
        return _lastId;
    }
    void Remove(int32_t id) {
        std::erase_if(_listeners, [id](const Listener& listener) { return listener.id == id; });
    }
    void Clear() { _listeners.clear(); }
    size_t Count() const { return _listeners.size(); }

    // Calls every listener present when raising starts, even if a listener changes the list.
    void Raise(Args... args) {
        auto listeners = _listeners;
        for (auto& listener : listeners) listener.handler(args...);
    }

  private:
    struct Listener {
        int32_t id;
        Handler handler;
    };
    std::vector<Listener> _listeners;
    int32_t _lastId = 0;
};
