#pragma once

#include <optional>
#include <string>
#include <utility>

// The outcome of reading outside data: either a value or a message a person can act on.
template <class T>
class Result {
  public:
    static Result Success(T value) { return Result(std::move(value), {}); }
    static Result Failure(std::string message) { return Result(std::nullopt, std::move(message)); }

    bool IsOk() const { return _value.has_value(); }
    explicit operator bool() const { return IsOk(); }

    // The value; only valid when IsOk().
    const T& Value() const& { return *_value; }
    T& Value() & { return *_value; }
    T&& Value() && { return std::move(*_value); }
    const T* operator->() const { return &*_value; }

    // Empty when IsOk().
    const std::string& Error() const { return _error; }

  private:
    Result(std::optional<T> value, std::string error) : _value(std::move(value)), _error(std::move(error)) {}

    std::optional<T> _value;
    std::string _error;
};
