#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace boleto {

// The refusal of an operation: a Portuguese message for the user.
struct Failure {
    QString message;
};

inline Failure fail(QString message) {
    return Failure{std::move(message)};
}

// A value, or the Portuguese message that says why there is none. Nothing of the boleto
// engine throws: every operation that can refuse its input returns one of these.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value)) {}
    Result(Failure failure)
        : m_error(std::move(failure.message)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    // Empty when ok().
    const QString& error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

// What an operation without a value returns.
struct Done {};

} // namespace boleto
