#pragma once
// A text that does not convert to the value a field or routine needs (a date, a
// number). The exception handler shows it as a warning; a text containing
// "is not a valid date" is shown as the date-format hint.
#include <QString>
#include <stdexcept>

class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
