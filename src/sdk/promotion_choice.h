#pragma once
// The choice shared by the scrolling banner and the promotion interstitial:
// among the eligible entries, the lowest rank; among the k entries of that
// rank, one drawn uniformly (PromotionRandom), in list order.
#include <string>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/sdk/promotion_random.h"

namespace vorn {

struct ChoiceLog {
    const char* start;   // a new lowest rank
    const char* same;    // another entry of that rank
    const char* random;  // the drawn index
};

// The index into `list` of the chosen entry, or -1 when no entry is eligible.
template <class T, class Eligible>
int ChooseLowestRank(const std::vector<T>& list, Eligible eligible, const ChoiceLog& log) {
    int lowest = 0, count = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const T& e = list[i];
        if (!eligible(e)) continue;
        if (count == 0 || e.rank < lowest) {
            lowest = e.rank;
            count = 1;
            Log::Info(std::string(log.start) + std::to_string(i) + " rank " + std::to_string(e.rank));
        } else if (e.rank == lowest) {
            ++count;
            Log::Info(std::string(log.same) + std::to_string(i) + " rank " + std::to_string(e.rank));
        }
    }
    if (count == 0) return -1;
    int j = PromotionRandom::Range(count);
    for (size_t i = 0; i < list.size(); ++i) {
        const T& e = list[i];
        if (eligible(e) && e.rank == lowest && j-- == 0) {
            Log::Info(std::string(log.random) + std::to_string(i));
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace vorn
