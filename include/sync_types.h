// Enumerations shared by the SyncML engine, the storages it drives and the programs that host
// them. The numeric values travel between libraries and into files: never renumber them.
#pragma once

// The kind of synchronisation of a session. The phone's Alert code decides it: client codes
// 200..205 (and the server-alerted codes 206..210 the PC sends) map onto these values.
enum SYNC_SYNC_TYPE : int {
    SYNC_TWO_WAY = 1,              // alert 200, server-alerted 206
    SYNC_SLOW = 2,                 // alert 201, server-alerted 206
    SYNC_ONE_WAY_FROM_CLIENT = 3,  // alert 202, server-alerted 207
    SYNC_REFRESH_FROM_CLIENT = 4,  // alert 203, server-alerted 208
    SYNC_ONE_WAY_FROM_SERVER = 5,  // alert 204, server-alerted 209
    SYNC_REFRESH_FROM_SERVER = 6,  // alert 205, server-alerted 210
};

// The change a change-log entry still has to send, and the change type of a reported item.
enum SYNC_CHANGELOG_TYPE_ : int {
    SYNC_CHANGELOG_ADD = 0,      // item is new on the PC side
    SYNC_CHANGELOG_REPLACE = 1,  // item content changed
    SYNC_CHANGELOG_DELETE = 2,   // item was removed
    SYNC_CHANGELOG_MOVE = 3,     // item now lies in another folder
    SYNC_CHANGELOG_NONE = 4,     // nothing to send (in step with the phone)
};

// How a filter keyword or property compares its values.
enum FILTER_DATA_TYPE : int {
    FILTER_DATA_TYPE_INTEGER = 1,   // compared for equality only
    FILTER_DATA_TYPE_NUMBER = 2,    // numeric comparisons
    FILTER_DATA_TYPE_TEXT = 3,      // text comparisons
    FILTER_DATA_TYPE_DATETIME = 4,  // "yyyymmddThhmmss[Z]" date-times
};
