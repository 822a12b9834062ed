#pragma once
// Errors of the data-set layer. DataSetError covers misuse and missing things
// (a closed data set, an unknown field, a record that cannot be modified);
// ConversionError is raised when a value cannot be turned into a field's type.
// The wording follows the engine's own messages; the exception handler looks
// for "is not a valid date" to recognise a bad date.
#include <QString>
#include <stdexcept>

class DataSetError : public std::runtime_error
{
public:
    explicit DataSetError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class ConversionError : public DataSetError
{
public:
    using DataSetError::DataSetError;
};
