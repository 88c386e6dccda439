/*
 * Encodes the held bytes as quoted-printable into the caller's string, which is first sized to the
 * encoder's required length for this input.
 */
#include "mailstore/mime/mime_text.h"

#include "platform/common/utility.h"
#include "platform/win/debug_out.h"

bool MIMEText::quotedPrintable(std::string& out) const {
    const size_t room = CUtility::QPEncodeGetRequiredLength(m_bytes.size());
    platform::DebugOutF("QPEncodeGetRequiredLength : %d\n", static_cast<int>(room));
    out.assign(room, '\0');
    size_t length = room;
    const int done =
        CUtility::QPEncode2(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size(), out.data(), &length, 2);
    platform::DebugOutF("The length of encoded text - QPEncode : %d\n", static_cast<int>(length));
    if (done == 0) {
        out.clear();
        return false;
    }
    // The encoder reports through `length` how much it wrote, so the unused tail of the buffer is
    // cut off.
    out.resize(length);
    return true;
}
