#include <gtest/gtest.h>

#include "core/VelRecords.h"

namespace {

// Holders of a field array see each other's writes: the query writes widths the
// grid then reads.
TEST(VelRecords, ArraysAreSharedNotCopied)
{
    TFieldsDataArray window = makeSharedArray<TFieldsData>(2);
    (*window)[0].FieldName = "ARCHIVE_ID";
    TFieldsDataArray query = window;
    TFieldsDataArray grid = window;
    (*query)[0].DisplayWidth = 12;
    (*window)[1].Visible = false;
    EXPECT_EQ((*grid)[0].DisplayWidth, 12);
    EXPECT_FALSE((*grid)[1].Visible);
    EXPECT_EQ((*grid)[1].DisplayWidth, 0); // no width of its own by default
    EXPECT_TRUE((*grid)[0].Visible);
}

} // namespace
