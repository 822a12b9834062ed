#pragma once
// Screen readers and UI automation know an input control by its accessible
// name. Every window, whichever way it was built, gets its input controls
// named when it is shown: a control without a name takes the caption of the
// label whose buddy it is, else of the label standing just left of it (or
// just above it) in the same parent, with "&" and the trailing colon dropped.
#include <QString>

class QWidget;

namespace AccessibleNames {

// A caption as a name: "&" accelerators and a trailing ":" or "：" dropped.
QString captionName(const QString &caption);
// Names the input controls of `window` that have no accessible name yet.
void nameInputControls(QWidget *window);
// Names the controls of every window when it is shown (once per application).
void install();

} // namespace AccessibleNames
