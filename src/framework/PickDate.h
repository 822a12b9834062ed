#pragma once
// The date-picker entry point of the common routines.
#include <QString>

class QWidget;

// Shows the date-picker window starting on the date in FieldText (a time part
// after the date is cut off; a text that is not a date is ignored), or on
// DefaultText when FieldText is empty, and returns the chosen date as
// "YYYY-MM-DD", or "" when the user does not confirm. An invalid DefaultText
// raises ConversionError ("'...' is not a valid date"). The window belongs to
// `owner`, the window it serves, when one is given.
QString PickDate(const QString &fieldText, const QString &defaultText, QWidget *owner = nullptr);
