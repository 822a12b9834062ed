#pragma once
// What the tests of the query windows and the record viewer share: a
// register with a logged-on user, a working date and the types 文书 (001),
// 合同 (001002) and 会计 (002); the window under test is freed after each test.
#include <QString>
#include <QStringList>

#include "core/GlobalVarUnit.h"
#include "platform/DataEngine.h"
#include "reports/RunTimeTestSupport.h" // templates and pages as texts, PrintTo of texts
#include "support/TestSupport.h"

using runtime_test::u8;

template <class Window>
class QueriesFixture : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('001002', 1, '合同', '001'), ('002', 2, '会计', 'G001')"));
    }
    void TearDown() override
    {
        delete form;
        SignedInTest::TearDown();
    }

    Window *form = nullptr;
};
