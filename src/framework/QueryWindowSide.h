#pragma once
// The window side of every query (core/VelQueryLinks.h): the query names a
// refused field, a control or its grids; this finds them among the controls
// of the query's owner window and drives them. A refused field's editor is
// found through the data links of the window's data-aware controls (the
// data set their data source shows and the field they are bound to), so a
// control or data source renamed in a form still takes the keyboard.
// VelApplication installs one for the whole program.
#include "core/VelQueryLinks.h"

class QWidget;

class QueryWindowSide final : public VelQueryWindowSide
{
public:
    void focusRefused(const TVelQuery &query, const TRefusedValue &refused) override;
    QString controlText(const QObject *control) override;
    void focusNamed(const TVelQuery &query, const QString &name) override;
    void colourNamed(const TVelQuery &query, const QString &name, const QColor &colour) override;
    void enableGrids(const TVelQuery &query, bool browsing) override;

    // The data-aware editor of `field` bound to `query` among its owner's
    // controls whose Tag is 0, 2, 500 or 502; null when there is none.
    static QWidget *fieldEditor(const TVelQuery &query, const QString &field);
};
