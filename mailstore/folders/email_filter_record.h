// What the mail store hands to CEMailFilter::FilterApply for each message while listing a
// folder, and the OLE Automation dates it carries.
#pragma once

#include <cstdint>
#include <ctime>

// Validity of an OLE date, as kept beside it.
enum : int32_t {
    kOleDateValid = 0,
    kOleDateInvalid = 1,
    kOleDateNull = 2,
};

// Field order and meanings are fixed; the mail store fills one per message.
struct EMailFilterRecord {
    int32_t messageSize = 0;       // bytes, the message's stored size
    int32_t reserved = 0;          // always 0
    uint32_t attachmentTotal = 0;  // summed sizes of the attachments FilterAttach admits
    double deliveryTime = 0;       // local delivery time as an OLE Automation date: days since
                                   // 30 December 1899 00:00, the fraction being the time of day
    int32_t deliveryTimeStatus = kOleDateValid;
};

// The OLE date of a local calendar time (month 1..12); kOleDateInvalid in *status when the date
// lies outside the years 100..9999. `status` may be null.
double OleDateFromLocal(int year, int month, int day, int hour, int minute, int second, int32_t* status = nullptr);
// The OLE date of `time` in local time.
double OleDateFromTime(std::time_t time, int32_t* status = nullptr);
// Whole days of an OLE date's calendar date (its date at 00:00), as an OLE day number. False
// when the value is not a valid OLE date.
bool OleDateDay(double oleDate, long* day);
// Today's local date as an OLE day number.
long OleDateToday();
