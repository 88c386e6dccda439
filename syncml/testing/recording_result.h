// RecordingResult: an ISyncResult that keeps every ReportItem call for engine tests.
#pragma once

#include <string>
#include <vector>

#include "include/isync_result.h"

namespace keelson::testing {

class RecordingResult : public ISyncResult {
public:
    struct Report {
        int storeIndex;
        int direction;
        int changeType;
        std::string itemId;
        int result;
    };

    void ReportItem(int storeIndex, int direction, int changeType, std::string itemId, int result) override {
        reports.push_back({storeIndex, direction, changeType, std::move(itemId), result});
    }
    // Reports with the given direction and result.
    int count(int direction, int result) const {
        int n = 0;
        for (const Report& r : reports)
            n += r.direction == direction && r.result == result ? 1 : 0;
        return n;
    }

    std::vector<Report> reports;
};

}  // namespace keelson::testing
