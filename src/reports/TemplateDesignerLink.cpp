#include "reports/TemplateDesignerLink.h"

namespace template_designer {

namespace {

Opener &opener()
{
    static Opener installed;
    return installed;
}

} // namespace

void SetOpener(Opener o) { opener() = std::move(o); }

bool HasOpener() { return bool(opener()); }

void Open(QWidget *owner, const TTemplateDesignRequest &request)
{
    // A copy: the opener may install another while it runs.
    const Opener o = opener();
    if (o)
        o(owner, request);
}

} // namespace template_designer
