#pragma once
// What the two exports share: how a column of the export list finds its field.
#include <QString>

#include "platform/DataSet.h"

// The field of that name, found without regard to letter case as the export
// lists name them; a missing one raises the data set's own error.
inline Field &exportField(const DataSet &ds, const QString &name)
{
    for (Field *f : ds.fieldList())
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return *f;
    return ds.FieldByName(name);
}
