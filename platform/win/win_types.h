// The window-message model's types and the message numbers the programs use.
//
// A window handle (HWND) is a 32-bit number unique in the user's session: the owning process's
// id in the low 22 bits (Linux pids stay below 2^22) and a per-process window index (1..1023)
// above them. It travels as decimal text ("WND:%u") and as a D-Bus uint32. 0 is "no window".
// WPARAM and LPARAM are pointer-sized, so a worker may hand a pointer to a window of its own
// process; between processes they travel as 64-bit integers and pointers mean nothing.
#pragma once

#include <cstdint>

namespace platform {

using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

// Message numbers with a fixed meaning (the Windows values, which the programs' texts use).
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// RegisterWindowMessage hands out numbers in [kFirstRegisteredMessage, kLastRegisteredMessage].
inline constexpr UINT kFirstRegisteredMessage = 0xC000;
inline constexpr UINT kLastRegisteredMessage = 0xFFFF;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// The parts of a handle.
inline constexpr uint32_t kHandlePidBits = 22;
inline constexpr uint32_t kHandlePidMask = (1u << kHandlePidBits) - 1;
inline constexpr uint32_t kMaxWindowIndex = (1u << (32 - kHandlePidBits)) - 1;
inline constexpr uint32_t HandlePid(HWND hwnd) {
    return hwnd & kHandlePidMask;
}
inline constexpr uint32_t HandleIndex(HWND hwnd) {
    return hwnd >> kHandlePidBits;
}
inline constexpr HWND MakeHandle(uint32_t pid, uint32_t index) {
    return (index << kHandlePidBits) | pid;
}
static_assert(MakeHandle(kHandlePidMask, kMaxWindowIndex) == 0xFFFFFFFFu);

}  // namespace platform
