// Internal to the crash handler: function names, source files and lines of code addresses of
// this process, read with libdw (elfutils) from the loaded binaries' symbol tables and debug
// information. Allocates: call it only where allocating is safe (the crash handler's child).
#pragma once

#include <cstdint>

namespace platform::crash {

// Writes one line per frame to `fd`: "#i 0xADDRESS function+0xOFFSET at file:line" (the parts
// that can be found). frames[0] is the exact faulting address; the others are return
// addresses, looked up one byte earlier so that they name the calling line.
void WriteSymbolisedFrames(int fd, const uintptr_t* frames, int count);

}  // namespace platform::crash
