// What the library asks of its process: the host program's folder, its environment and
// the keyboard.
#pragma once

#include <cstddef>

namespace filigra::platform {

// The host program's folder with its final separator, as a CP932 text, written into
// out (at most size - 1 bytes and a terminator); the empty text when it cannot be had.
void HostFolder(char* out, std::size_t size);

// The Windows rule that finds the program's folder in a process command line: cut at
// the first ".EXE" (any case), keep up to and including the last '\' (CP932-aware),
// and drop a leading byte outside 'A'..'z' (an opening quotation mark). The command
// line is first copied into a 264-byte working buffer, so a longer one is cut there.
// The empty text when there is no backslash. Pure, the same on every platform.
inline constexpr std::size_t kCommandLineBufferSize = 264;
void HostFolderFromCommandLine(const char* commandLine, char* out, std::size_t size);

// The value of the process environment's variable `name`, written into out with its
// terminator; false, with the empty text, when the variable is not set or its value needs
// more than `size` bytes.
bool EnvironmentValue(const char* name, char* out, std::size_t size);

// The 256-byte state of every key of the calling thread; bit 7 set while a key is down.
void KeyboardState(unsigned char state[256]);

}  // namespace filigra::platform
