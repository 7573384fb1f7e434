#pragma once

#include <cstdint>
#include <string>

// One rank band: the ratings it covers (both ends inclusive) and how a result moves a rating in it.
class RateTable {
  public:
    RateTable(int32_t id, int32_t tier, std::string name, int32_t minRate, int32_t maxRate,
              int32_t winBasePoint, int32_t loseBasePoint, int32_t bonus, int32_t plusPercent,
              int32_t minusPercent);

    bool IsRange(int32_t rate) const { return minRate <= rate && rate <= maxRate; }

    int32_t id;
    int32_t tier;
    std::string name;
    int32_t minRate;
    int32_t maxRate;
    int32_t winBasePoint;
    int32_t loseBasePoint;
    int32_t bonus;
    int32_t plusPercent;
    int32_t minusPercent;
};
