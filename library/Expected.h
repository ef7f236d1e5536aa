/*
 * Holds either a value of T or the description of a failure. A T converts implicitly through the
 * constructor, failure() is the only way to build an error, and ok() or the bool conversion tells
 * which one is held.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace velmora {

// A value or the description of why there is none.
template <typename T>
class Expected {
public:
    Expected(T value) : m_value(std::move(value)) {}
    static Expected failure(QString description) {
        Expected e;
        e.m_error = std::move(description);
        return e;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Each accessor dereferences the optional without a check, so test ok() first; error() stays
    // empty whenever a value is held.
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    const T* operator->() const { return &*m_value; }
    const QString& error() const { return m_error; }

private:
    Expected() = default;
    std::optional<T> m_value;
    QString m_error;
};

}  // namespace velmora
