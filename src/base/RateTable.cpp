/*
 * Stores one rating band's values exactly as given; the caller must pass minRate no greater than
 * maxRate, or IsRange matches no rating.
 */
#include "base/RateTable.h"

#include <utility>

RateTable::RateTable(int32_t id_, int32_t tier_, std::string name_, int32_t minRate_, int32_t maxRate_,
                     int32_t winBasePoint_, int32_t loseBasePoint_, int32_t bonus_, int32_t plusPercent_,
                     int32_t minusPercent_)
    : id(id_),
      tier(tier_),
      name(std::move(name_)),
      minRate(minRate_),
      maxRate(maxRate_),
      winBasePoint(winBasePoint_),
      loseBasePoint(loseBasePoint_),
      bonus(bonus_),
      plusPercent(plusPercent_),
      minusPercent(minusPercent_) {}
