// The one test main: an offscreen QApplication, and configuration and data
// folders in a temporary root so that no test touches the user's real files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestSupport.h"
#include "framework/VelApplication.h"
#include "platform/AppPaths.h"
#include "platform/ChineseFonts.h"
#include "platform/DataSet.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    qputenv("VEL_TEST_ROOT", root.path().toUtf8());
    AppPaths::setRootOverride(root.path());

    // The program's application object, so that tests see exceptions from
    // event handlers handled as the program handles them.
    VelApplication app(argc, argv);
    ChineseFonts::install();
    // Every change of a list is followed by the walk that checks its bookkeeping.
    DataSet::setBookkeepingWalks(true);
    testing_support::lowerPasswordHashCost();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
