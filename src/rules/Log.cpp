/*
 * Builds match entries of three kinds and converts them to and from JSON. What the numbers in
 * `index` mean depends on `type`: the factory functions lay them out, and FromJson accepts a list
 * only if it has the length IndexLength gives for that type. A change to a layout's length
 * therefore has to be made in both places, and stored entries of the old length then no longer
 * load.
 */
#include "rules/Log.h"

#include <utility>

Log::Log(LogType type_, int32_t pieceID_, std::vector<int32_t> index_, Cell::PIECE_TYPE currentType_,
         float remainingTime_)
    : type(type_),
      pieceID(pieceID_),
      index(std::move(index_)),
      currentType(currentType_),
      remainingTime(remainingTime_) {}

Log Log::New(int32_t pieceID, int32_t index, Cell::PIECE_TYPE currentType, float remainingTime) {
    return Log(LogType::New, pieceID, {index}, currentType, remainingTime);
}

Log Log::Put(int32_t pieceID, int32_t putIndex, int32_t removeIndex, Cell::PIECE_TYPE currentType,
             float remainingTime) {
    return Log(LogType::Put, pieceID, {putIndex, removeIndex}, currentType, remainingTime);
}

// The piece IDs lead the arguments, but the cells lead `index`: Move(3, 2, 10, 6, 0, ...) stores
// pieceID 3 and index [10, 6, 2, 0].
Log Log::Move(int32_t fromPieceID, int32_t toPieceID, int32_t from, int32_t to, int32_t toPieceVisible,
              Cell::PIECE_TYPE currentType, float remainingTime) {
    return Log(LogType::Move, fromPieceID, {from, to, toPieceID, toPieceVisible}, currentType, remainingTime);
}

JsonRecord::Json Log::ToJson() const {
    JsonRecord::Json json = JsonRecord::Json::object();
    json["type"] = static_cast<int32_t>(type);
    json["pieceID"] = pieceID;
    json["index"] = index;
    json["currentType"] = static_cast<int32_t>(currentType);
    json["remainingTime"] = JsonRecord::FromFloat(remainingTime);
    return json;
}

namespace {
// How many numbers `index` holds for each kind of entry; the replay relies on them.
size_t IndexLength(Log::LogType type) {
    switch (type) {
        case Log::LogType::New:
            return 1;
        case Log::LogType::Put:
            return 2;
        case Log::LogType::Move:
            return 4;
    }
    return 0;
}
}  // namespace

Result<Log> Log::FromJson(const JsonRecord::Json& json, const std::string& context) {
    ::Log log;
    JsonRecord::FieldReader reader(json, context);
    // The bounds are the first and last LogType; a new kind needs a higher bound here and a case
    // in IndexLength, which otherwise returns 0 for it.
    reader.ReadEnum("type", log.type, 0, 2);
    reader.Read("pieceID", log.pieceID);
    if (const auto* index = reader.Find("index")) {
        if (!index->is_array()) {
            reader.Fail("index", std::string("must be a list of integers, found ") + index->type_name());
        } else {
            // Stops at the first bad number, and reads none if an earlier field has already
            // failed.
            for (size_t i = 0; i < index->size() && !reader.Failed(); ++i) {
                int32_t value = 0;
                if (!JsonRecord::ToInt32((*index)[i], value)) {
                    reader.Fail("index", "[" + std::to_string(i) + "] must be a 32-bit integer");
                } else {
                    log.index.push_back(value);
                }
            }
        }
    }
    reader.ReadEnum("currentType", log.currentType, -1, 1);
    reader.Read("remainingTime", log.remainingTime);
    // Checked only when nothing has failed, because the expected length comes from `type`. Type 1
    // with index [6] is refused, as a drop needs 2 numbers; an empty list is refused for all three
    // kinds.
    if (!reader.Failed() && log.index.size() != IndexLength(log.type)) {
        reader.Fail("index", "must hold " + std::to_string(IndexLength(log.type)) + " integers for type " +
                                 std::to_string(static_cast<int32_t>(log.type)));
    }
    if (reader.Failed()) return Result<::Log>::Failure(reader.Error());
    return Result<::Log>::Success(std::move(log));
}

Result<Log> Log::FromJsonText(std::string_view text) {
    return JsonRecord::ReadText<::Log>(text, [](const JsonRecord::Json& json) { return FromJson(json); });
}
