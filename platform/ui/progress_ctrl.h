// CProgressCtrl: the suite's progress bar, a Qt progress bar that is also a child window of the
// message model, so a worker thread (the downloader, the zip extractor) moves it with the
// progress-bar messages it sends to the bar's handle:
//   PBM_SETPOS 1026 (wParam = position)       PBM_DELTAPOS 1027 (wParam = added)
//   PBM_SETSTEP 1028 (wParam = step)          PBM_STEPIT 1029
//   PBM_SETRANGE32 1030 (wParam = low, lParam = high, both taken at their full 64 bits)
//   PBM_GETPOS 1032 (answers the position)
// Each answers the previous position (PBM_SETRANGE32 and PBM_SETSTEP the previous range's low
// end and step), as the common control does. The program's own code may set a 64-bit range and
// position: a range wider than the bar's int is shown scaled down, so a download of many
// gigabytes still moves the bar from empty to full.
//
// Threads: the GUI thread (messages from workers arrive there).
#pragma once

#include <QProgressBar>
#include <cstdint>

#include "platform/win/window.h"

namespace platform::ui {

class CProgressCtrl : public QProgressBar, public platform::Window {
public:
    enum Message : UINT {
        PBM_SETPOS = 1026,
        PBM_DELTAPOS = 1027,
        PBM_SETSTEP = 1028,
        PBM_STEPIT = 1029,
        PBM_SETRANGE32 = 1030,
        PBM_GETPOS = 1032,
    };

    explicit CProgressCtrl(QWidget* parent = nullptr);
    ~CProgressCtrl() override;

    HWND GetSafeHwnd() const { return handle(); }

    // A range of `low`..`high` (an empty or reversed one holds only `low`); the position stays
    // within it.
    void SetRange64(int64_t low, int64_t high);
    int64_t SetPos64(int64_t position);  // the previous position
    void SetStep(int64_t step) { m_step = step; }
    int64_t StepIt();  // the previous position; past the upper end it starts again at the lower
    int64_t GetPos64() const { return m_pos; }
    int64_t RangeLow() const { return m_low; }
    int64_t RangeHigh() const { return m_high; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void showPosition();

    int64_t m_low = 0;
    int64_t m_high = 100;
    int64_t m_pos = 0;
    int64_t m_step = 10;
};

}  // namespace platform::ui
