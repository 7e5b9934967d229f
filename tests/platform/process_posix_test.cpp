/*
 * Compares HostFolder with the folder read from /proc/self/exe, checks that it gives an empty text
 * when the output is one byte short, and checks that KeyboardState clears all 256 keys.
 */
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

std::string ExecutableFolder() {
    char link[4096];
    // readlink writes no terminator, so the path is built from the returned length. An error or an
    // empty link gives "", at which the first test stops.
    const ssize_t got = readlink("/proc/self/exe", link, sizeof link - 1);
    if (got <= 0) {
        return "";
    }
    const std::string path(link, static_cast<std::size_t>(got));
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
    std::string out(expected.size() + 8, '#');
    filigra::platform::HostFolder(out.data(), expected.size());  // no room for the terminator
    EXPECT_STREQ(out.c_str(), "");
    EXPECT_EQ(out.substr(expected.size()), std::string(8, '#'));
}

TEST(KeyboardState, EveryKeyIsUp) {
    unsigned char state[256];
    // Filled with 0xFF so that a key left unwritten shows up as nonzero.
    for (unsigned char& key : state) {
        key = 0xFF;
    }
    filigra::platform::KeyboardState(state);
    for (int vk = 0; vk < 256; ++vk) {
        EXPECT_EQ(state[vk], 0) << vk;
    }
}

}  // namespace
