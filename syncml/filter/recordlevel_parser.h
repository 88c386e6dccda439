// Parser of the record-level part of a SyncML filter: the Item Data of the Filter's Record, a
// chain of conditions
//
//     keyword "&" operator ";" value { ("&AND" | "&OR") ";" keyword "&" operator ";" value }
//
// for example "Subject&iCON;report&AND;Size&LT;1000". The whole text is checked first; only a
// text that follows the grammar reaches the callback, one call per condition in text order, so
// a bad text never leaves half a filter behind. Any text parses in time linear in its length.
//
// Threads: one parser belongs to one thread at a time.
#pragma once

#include <string_view>

#include "platform/smllib/sml_elements.h"
#include "syncml/filter/filter_types.h"

class CRecordlevelParser {
public:
    // The function that receives each condition (null: the text is only checked).
    void RegisterCallback(RecordFilterCallback callback) { m_callback = callback; }
    // Handed to the callback unchanged; borrowed, must outlive ParseFilter calls.
    void SetUserData(void* userData) { m_userData = userData; }

    // Parses the Record's Item Data (read with smlPcdata2String; the element is only read).
    // Returns 0 when every condition was delivered, 422 when the text breaks the grammar (also
    // for a missing Item or Data, or an empty text), or the first nonzero callback result
    // (conditions before it were delivered).
    short ParseFilter(const SmlRecord_t* record);

    // The same on the text itself.
    short ParseFilterText(std::string_view text);

private:
    RecordFilterCallback m_callback = nullptr;
    void* m_userData = nullptr;  // borrowed
};
