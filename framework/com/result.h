/*
 * Lets a function return either a value or a Failure through implicit construction, so both
 * `return value;` and `return Failure { ... };` work. Callers test the object first and then read
 * Value or Error accordingly. The void form stores just an optional Failure, where absence means
 * success.
 */
#pragma once

// A value or the message of why there is none: what functions return where
// untrusted data (registry files, library paths) enters.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vandrel::com {

struct Failure {
    std::string message;
};

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::move(value))
    {
    }
    Result(Failure failure)
        : m_state(std::move(failure))
    {
    }

    explicit operator bool() const { return m_state.index() == 0; }
    T& Value() { return std::get<0>(m_state); }
    const T& Value() const { return std::get<0>(m_state); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    const std::string& Error() const { return std::get<1>(m_state).message; }

private:
    std::variant<T, Failure> m_state;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : m_failure(std::move(failure))
    {
    }

    explicit operator bool() const { return !m_failure; }
    // Call only after the bool test gave false: dereferencing an empty optional is undefined,
    // whereas the variant form throws std::bad_variant_access.
    const std::string& Error() const { return m_failure->message; }

private:
    std::optional<Failure> m_failure;
};

}
