/*
 * Checks that FormatGrouped puts a comma between groups of three digits and a minus sign in front.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "shell/TextFormat.h"

namespace {

TEST(TextFormatTest, GroupsThousands) {
    struct Case {
        int64_t value;
        const char* text;
    };
    // The last row is the edge case: its magnitude does not fit in int64_t, so simply negating the
    // value before formatting would overflow.
    const Case cases[] = {
        {0, "0"},
        {800, "800"},
        {999, "999"},
        {1000, "1,000"},
        {1500, "1,500"},
        {1234, "1,234"},
        {99999, "99,999"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {-5, "-5"},
        {-1234, "-1,234"},
        {-123456, "-123,456"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatGrouped(c.value), c.text) << c.value;
}

}  // namespace
