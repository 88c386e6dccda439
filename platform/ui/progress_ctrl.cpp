/*
 * Keeps the bar's range, position and step as 64-bit values and maps them onto QProgressBar's int
 * range in showPosition, which runs after every change. Messages from workers arrive in WindowProc
 * and go through the same setters as the program's own calls; other messages go to the base
 * window.
 */
#include "platform/ui/progress_ctrl.h"

#include <algorithm>
#include <climits>

namespace platform::ui {
namespace {

// How much a value of a range this wide is divided by to fit the bar's int.
int64_t scaleFor(int64_t low, int64_t high) {
    // Subtracting as unsigned keeps a wide range from overflowing: 0..5,000,000,000 gives
    // 5,000,000,000 / 2,147,483,647 + 1 = 3, so the bar shows 0..1,666,666,666.
    const uint64_t width = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    return width <= INT_MAX ? 1 : static_cast<int64_t>(width / INT_MAX + 1);
}

}  // namespace

CProgressCtrl::CProgressCtrl(QWidget* parent)
    : QProgressBar(parent), platform::Window("msctls_progress32", {}, Kind::kChild) {
    setTextVisible(false);  // the suite's bars show no percentage; the dialogs have labels for it
    showPosition();
}

CProgressCtrl::~CProgressCtrl() {
    DestroyWindow();
}

void CProgressCtrl::SetRange64(int64_t low, int64_t high) {
    m_low = low;
    // A reversed range collapses to low..low, and the position is clamped into the new range.
    m_high = std::max(low, high);
    m_pos = std::clamp(m_pos, m_low, m_high);
    showPosition();
}

int64_t CProgressCtrl::SetPos64(int64_t position) {
    const int64_t previous = m_pos;
    m_pos = std::clamp(position, m_low, m_high);
    showPosition();
    return previous;
}

int64_t CProgressCtrl::StepIt() {
    const int64_t previous = m_pos;
    int64_t next = m_pos + m_step;
    // Wraps past the upper end: in 0..100 at 95 with step 10, next is 105 and becomes 0 + 5 = 5.
    if (next > m_high) {
        next = m_low + (next - m_high);
    }
    m_pos = std::clamp(next, m_low, m_high);
    showPosition();
    return previous;
}

void CProgressCtrl::showPosition() {
    const int64_t scale = scaleFor(m_low, m_high);
    setRange(0, static_cast<int>((m_high - m_low) / scale));
    setValue(static_cast<int>((m_pos - m_low) / scale));
}

LRESULT CProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETPOS:
            return static_cast<LRESULT>(SetPos64(static_cast<int64_t>(wParam)));
        case PBM_DELTAPOS:
            // Casting through intptr_t reads wParam as signed, so a negative delta moves the bar
            // backwards; SetPos64 clamps the sum.
            return static_cast<LRESULT>(SetPos64(m_pos + static_cast<int64_t>(static_cast<intptr_t>(wParam))));
        case PBM_SETSTEP: {
            const int64_t previous = m_step;
            m_step = static_cast<int64_t>(static_cast<intptr_t>(wParam));
            return static_cast<LRESULT>(previous);
        }
        case PBM_STEPIT:
            return static_cast<LRESULT>(StepIt());
        case PBM_SETRANGE32: {
            const int64_t previous = m_low;
            // LPARAM is 64 bits wide here: a length beyond 2 GiB is a range like any other.
            SetRange64(static_cast<intptr_t>(wParam), lParam);
            return static_cast<LRESULT>(previous);
        }
        case PBM_GETPOS:
            return static_cast<LRESULT>(m_pos);
        default:
            return platform::Window::WindowProc(message, wParam, lParam);
    }
}

}  // namespace platform::ui
