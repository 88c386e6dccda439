// ServedCoupler: the coupler of a served vCard folder. The folder holds cards of either version
// as they came (a client's vCard 3.0 cards are stored as they are), so each change is sent with
// the content type its card really has, not the folder's one: a client that takes only one of
// the two refuses a card whose type misnames it.
//
// Ownership and threads: as CDbCoupler's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailstore/coupler/db_coupler.h"

// The content type of a card by its VERSION property: "text/vcard" for 3.0 and 4.0,
// "text/x-vcard" for 2.1; `fallback` when the card names none of them (or is no card).
std::string VCardContentType(const std::vector<uint8_t>& card, const std::string& fallback);

class ServedCoupler : public CDbCoupler {
public:
    // As CDbCoupler's, with the change's content type taken from its card when it carries one.
    int GetChangelog(long index, ChangeLogItem12_* item) override;
};
