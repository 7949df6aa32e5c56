#pragma once

#include <QString>
#include <stdexcept>

// The one failure type of the application: carries the failure's own text up to the handler
// that shows or logs it.
class OrvelleError : public std::runtime_error {
public:
    explicit OrvelleError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};
