// Parser of the field-level part of a SyncML filter: the Item Data of the Filter's Field, XML
// naming properties and their limits, for example
//
//     <Property><PropName>Body</PropName><MaxSize>2048</MaxSize><NoTruncate/></Property>
//
// Known elements: Property, PropName, DisplayName, ValEnum, MaxSize, NoTruncate, MaxOccur; any
// other element makes the text invalid. The text is one XML document, normally one Property:
// it gives one callback (should a Property hold another, each gives its own, the inner one first;
// a root other than Property gives one callback for what it holds). The whole text is read
// before the first callback, so an invalid text delivers nothing. Any text parses in time
// linear in its length.
//
// Threads: one parser belongs to one thread at a time.
#pragma once

#include <string_view>

#include "platform/smllib/sml_elements.h"
#include "syncml/filter/filter_types.h"

class CFieldlevelParser {
public:
    // The function that receives each property (null: the text is only checked).
    void RegisterCallback(FieldFilterCallback callback) { m_callback = callback; }
    // Handed to the callback unchanged; borrowed, must outlive ParseFilter calls.
    void SetUserData(void* userData) { m_userData = userData; }

    // Parses the Field's Item Data (read with smlPcdata2String; the element is only read).
    // Returns 0 when every property was delivered; 415 when the text is not well-formed XML,
    // holds an unknown element, or is missing (no Item or Data); 8194 when the XML parser
    // cannot be created; else the first nonzero callback result (properties before it were
    // delivered).
    short ParseFilter(const SmlField_t* field);

    // The same on the text itself.
    short ParseFilterText(std::string_view text);

private:
    FieldFilterCallback m_callback = nullptr;
    void* m_userData = nullptr;  // borrowed
};
