#pragma once

#include <QString>
#include <stdexcept>

namespace nfe::data {

// A refused dataset operation: a value that does not fit its field, an operation in the wrong
// state, an unknown field. The message is meant for the user, in Portuguese.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

} // namespace nfe::data
