#pragma once
// A text that does not convert to the value a field or routine needs (a date, a
// number). The data-set layer raises it as ConversionError; the exception
// handler shows it as a warning, and a text containing "is not a valid date" as
// the date-format hint.
#include "platform/DataSetErrors.h"

using ConvertError = ConversionError;
