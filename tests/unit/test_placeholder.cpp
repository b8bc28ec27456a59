/*
 * Prints 2003 characters, three past a full page, leaving the cursor at column 4.
 */
#include <gtest/gtest.h>

#include "platform/host/headless.h"

TEST(Teletype, WrapsAndScrolls) {
    host::headless_start({});
    for (int i = 0; i < 80 * 25 + 3; ++i)
        con_putc('A' + i % 26);
    EXPECT_EQ(con_where_y(), 25);
    EXPECT_EQ(con_where_x(), 4);
}
