// The main dialog's vertical scrolling: when its client area is lower than its content (down to
// the Close button's bottom edge) a scroll bar covers the difference. This is the arithmetic;
// the dialog moves its content by -position().
//
// Threads: one thread (the dialog's).
#pragma once

#include <climits>

namespace watchtower {

class ScrollModel {
public:
    enum class Action { kLineUp, kLineDown, kPageUp, kPageDown, kThumbTrack, kThumbPosition };

    static constexpr int kLine = 60;         // pixels per line
    static constexpr int kWheelDelta = 120;  // one notch of a mouse wheel
    // The system's wheel setting meaning "scroll one page per notch".
    static constexpr unsigned kWheelPageScroll = UINT_MAX;

    // The content's height (set when the Close button is placed). Clamps the position.
    void setContentHeight(int height);
    // The client area's height, on every resize. Clamps the position.
    void setClientHeight(int height);

    // Whether the scroll bar is shown: the client area is lower than the content.
    bool barShown() const { return m_client < m_content; }
    // The scroll bar's range (0 .. content height - 1) and page (the client height).
    int rangeMax() const { return m_content > 0 ? m_content - 1 : 0; }
    int page() const { return m_client; }
    int position() const { return m_position; }
    // The largest position: content height - page, 0 when everything fits.
    int maxPosition() const;

    // A scroll-bar action; `track` is the thumb's position for the thumb actions. Returns the
    // new (clamped) position.
    int scroll(Action action, int track = 0);

    // A wheel turn of `delta` (positive: away from the user, scrolls up) with the system's
    // lines per notch `wheelLines`: |delta| / 120 x wheelLines / 3 lines, at least one; one page
    // when the system scrolls by pages. Returns the new position.
    int wheel(int delta, unsigned wheelLines);

private:
    int clamp(int position) const;

    int m_content = 0;
    int m_client = 0;
    int m_position = 0;
};

}  // namespace watchtower
