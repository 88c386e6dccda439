/*
 * Keeps the position within 0..maxPosition at all times: each setter and each action ends by
 * clamping. A shrinking content or a growing client therefore pulls the position back; for
 * example, content 1000 with client 400 allows at most 600.
 */
#include "updatecheck/core/scroll_model.h"

#include <algorithm>
#include <cstdlib>

namespace watchtower {

void ScrollModel::setContentHeight(int height) {
    m_content = std::max(height, 0);
    m_position = clamp(m_position);
}

void ScrollModel::setClientHeight(int height) {
    m_client = std::max(height, 0);
    m_position = clamp(m_position);
}

int ScrollModel::maxPosition() const {
    return std::max(m_content - m_client, 0);
}

int ScrollModel::clamp(int position) const {
    return std::clamp(position, 0, maxPosition());
}

int ScrollModel::scroll(Action action, int track) {
    int next = m_position;
    switch (action) {
        case Action::kLineUp:
            next -= kLine;
            break;
        case Action::kLineDown:
            next += kLine;
            break;
        case Action::kPageUp:
            next -= m_client;
            break;
        case Action::kPageDown:
            next += m_client;
            break;
        case Action::kThumbTrack:
        case Action::kThumbPosition:
            // Both thumb actions jump to `track` itself, and clamping still applies.
            next = track;
            break;
    }
    m_position = clamp(next);
    return m_position;
}

int ScrollModel::wheel(int delta, unsigned wheelLines) {
    if (wheelLines == kWheelPageScroll) {
        return scroll(delta > 0 ? Action::kPageUp : Action::kPageDown);
    }
    const long long notches = std::llabs(static_cast<long long>(delta)) / kWheelDelta;
    // For example, delta 120 with 3 lines per notch gives 1 notch, 1 line and 60 pixels up. A
    // smooth-scroll delta of 40 gives 0 notches but still one line.
    const long long lines = std::max(notches * wheelLines / 3, 1LL);
    // The cap keeps the step small enough for the int cast; a larger step would be clamped to the
    // same end anyway.
    const long long step = std::min(lines * kLine, static_cast<long long>(maxPosition()) + kLine);
    m_position = clamp(m_position + static_cast<int>(delta > 0 ? -step : step));
    return m_position;
}

}  // namespace watchtower
