#pragma once
// How the report dialog reaches the template designer. The designer is a
// window of its own; the program installs an opener that creates it, hands
// it the request, loads the stored template when the request names one
// (PrintId), shows it modally and frees it. The dialog then lists its
// templates afresh, so whatever the designer saved into the store shows.
//
// Without an installed opener 新增报表 and 修改报表 open nothing.
#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/VelRecords.h"

class DataSet;
class QWidget;

struct TTemplateDesignRequest
{
    // Data fields offered to the design, and the print type of a new
    // template row ("M" single table, "MD" master and detail).
    TPrintFieldsArray PrintFields;
    QString PrintType;
    // The template being changed; empty for a new design.
    QString PrintId;
    // The store: report group of new rows, folder of body files (wins when
    // set) or table of body blobs.
    QString PrintIndex;
    QString PrintFilePath;
    QString PrintTableName;
    // Bindings and data for printing and previewing the design.
    QString MasterDataSetLine;
    QString DetailDataSetLine;
    QPointer<DataSet> CallerQuery;
    QString CompanyName;
    // The logged-on user's values, handed on to the template list window.
    QString DatabaseName;
    QString SessionDate;
    QString ImeName;
    QString UserName;
    QColor FormColor;
    QColor FocusColor;
    QColor EditColor;
    TSqlType SqlType = urStandard;
};

namespace template_designer {

using Opener = std::function<void(QWidget *owner, const TTemplateDesignRequest &request)>;

// Installs the opener (an empty function removes it).
void SetOpener(Opener opener);
bool HasOpener();
// Runs the installed opener; nothing without one.
void Open(QWidget *owner, const TTemplateDesignRequest &request);

} // namespace template_designer
