/*
 * Each test hands a platform call a buffer of its own, filled beforehand or sized on purpose, and
 * checks what the call leaves there. The host folder is measured against the path Linux gives for
 * the running executable, found here separately. The environment test sets, empties and unsets one
 * variable of its own process, in that order.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

std::string ExecutableFolder() {
    char link[4096];
    // readlink adds no terminator, so the returned length alone bounds the text.
    const ssize_t got = readlink("/proc/self/exe", link, sizeof link - 1);
    if (got <= 0) {
        return "";
    }
    const std::string path(link, static_cast<std::size_t>(got));
    // The +1 keeps the slash: "/a/b/test" gives "/a/b/".
    return path.substr(0, path.rfind('/') + 1);
}

TEST(HostFolder, IsTheExecutablesFolderWithItsFinalSlash) {
    const std::string expected = ExecutableFolder();
    ASSERT_FALSE(expected.empty());
    char out[4096];
    filigra::platform::HostFolder(out, sizeof out);
    EXPECT_EQ(std::string(out), expected);
}

TEST(HostFolder, IsEmptyWhenItDoesNotFit) {
    const std::string expected = ExecutableFolder();
    // Eight marker bytes lie beyond the size passed on; a write past that size would change them.
    std::string out(expected.size() + 8, '#');
    filigra::platform::HostFolder(out.data(), expected.size());  // no room for the terminator
    EXPECT_STREQ(out.c_str(), "");
    EXPECT_EQ(out.substr(expected.size()), std::string(8, '#'));
}

TEST(KeyboardState, EveryKeyIsUp) {
    unsigned char state[256];
    for (unsigned char& key : state) {
        key = 0xFF;
    }
    filigra::platform::KeyboardState(state);
    for (int vk = 0; vk < 256; ++vk) {
        EXPECT_EQ(state[vk], 0) << vk;
    }
}

// A value that fits with its terminator is read whole; one that does not, and a variable
// not set, give false and the empty text.
TEST(EnvironmentValue, ReadsAValueThatFitsWithItsTerminator) {
    // "sse2" needs 5 bytes with its terminator, so 5 succeeds and 4 fails.
    ASSERT_EQ(setenv("FILIGRA_TEST_VALUE", "sse2", 1), 0);
    char out[8] = "xxxxxxx";
    EXPECT_TRUE(filigra::platform::EnvironmentValue("FILIGRA_TEST_VALUE", out, 5));
    EXPECT_EQ(std::string(out), "sse2");
    std::strcpy(out, "xxxxxxx");
    EXPECT_FALSE(filigra::platform::EnvironmentValue("FILIGRA_TEST_VALUE", out, 4));
    EXPECT_EQ(std::string(out), "");
    ASSERT_EQ(setenv("FILIGRA_TEST_VALUE", "", 1), 0);
    std::strcpy(out, "xxxxxxx");
    EXPECT_TRUE(filigra::platform::EnvironmentValue("FILIGRA_TEST_VALUE", out, 1));
    EXPECT_EQ(std::string(out), "");
    ASSERT_EQ(unsetenv("FILIGRA_TEST_VALUE"), 0);
    std::strcpy(out, "xxxxxxx");
    EXPECT_FALSE(filigra::platform::EnvironmentValue("FILIGRA_TEST_VALUE", out, sizeof out));
    EXPECT_EQ(std::string(out), "");
}

}  // namespace
