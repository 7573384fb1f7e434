#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonRecord.h"
#include "base/Result.h"
#include "rules/Cell.h"

// One change of a match's board, written down before it is applied.
class Log {
  public:
    enum class LogType : int32_t {
        New = 0,   // index = [cell]: a piece of a starting layout
        Put = 1,   // index = [cell, hand position]: a drop
        Move = 2,  // index = [from, to, toPieceID, toPieceVisible]: a step, with what stood on `to`
    };

    Log() = default;
    Log(LogType type, int32_t pieceID, std::vector<int32_t> index, Cell::PIECE_TYPE currentType,
        float remainingTime);

    static Log New(int32_t pieceID, int32_t index, Cell::PIECE_TYPE currentType, float remainingTime);
    static Log Put(int32_t pieceID, int32_t putIndex, int32_t removeIndex, Cell::PIECE_TYPE currentType,
                   float remainingTime);
    static Log Move(int32_t fromPieceID, int32_t toPieceID, int32_t from, int32_t to, int32_t toPieceVisible,
                    Cell::PIECE_TYPE currentType, float remainingTime);

    LogType Type() const { return type; }
    int32_t PieceID() const { return pieceID; }
    const std::vector<int32_t>& Index() const { return index; }
    Cell::PIECE_TYPE CurrentType() const { return currentType; }
    float RemainingTime() const { return remainingTime; }

    bool operator==(const Log&) const = default;

    // {"type":2,"pieceID":3,"index":[10,6,2,0],"currentType":0,"remainingTime":97.25}
    JsonRecord::Json ToJson() const;
    std::string ToJsonText() const { return JsonRecord::Dump(ToJson()); }
    // `context` names the entry in error messages.
    static Result<Log> FromJson(const JsonRecord::Json& json, const std::string& context = "Log");
    static Result<Log> FromJsonText(std::string_view text);

    LogType type = LogType::New;
    int32_t pieceID = 0;
    std::vector<int32_t> index;
    Cell::PIECE_TYPE currentType = Cell::PIECE_TYPE::NONE;
    float remainingTime = 0.0f;
};
