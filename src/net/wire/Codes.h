#pragma once

#include <cstdint>

namespace wire {

// Failure codes carried by createFailed, joinFailed and joinRandomFailed (docs/protocol.md).
namespace ErrorCode {
inline constexpr int32_t RoomDoesNotExist = 32758;    // join by name: no room has that name
inline constexpr int32_t RoomFull = 32757;            // join by name: every seat is taken
inline constexpr int32_t RoomClosed = 32756;          // join by name: the room is closed to new members
inline constexpr int32_t NameTaken = 32755;           // create: a room of that name exists
inline constexpr int32_t NoRandomRoom = 32754;        // join random: no open, visible room with a free seat
inline constexpr int32_t AlreadyInRoom = 32753;       // create or join while already in a room
inline constexpr int32_t InvalidRoomOptions = 32752;  // create: name too long, max players out of range
}  // namespace ErrorCode

// WebSocket close codes the server uses (RFC 6455 numbers; the reason text says more).
namespace CloseCode {
inline constexpr uint16_t Normal = 1000;            // the client said goodbye
inline constexpr uint16_t GoingAway = 1001;         // the server is shutting down
inline constexpr uint16_t ProtocolError = 1002;     // valid JSON but not a valid request here
inline constexpr uint16_t UnsupportedData = 1003;   // a binary frame
inline constexpr uint16_t InvalidPayload = 1007;    // not JSON, or not UTF-8
inline constexpr uint16_t PolicyViolation = 1008;   // a limit or a trust rule was broken
inline constexpr uint16_t MessageTooBig = 1009;     // a frame over the size limit
inline constexpr uint16_t InternalError = 1011;     // the server failed
inline constexpr uint16_t TryAgainLater = 1013;     // the server is at its connection limit
inline constexpr uint16_t ResumeRefused = 4001;     // resume: no held session has that token and version
inline constexpr uint16_t ResumedElsewhere = 4002;  // a newer connection resumed this session
}  // namespace CloseCode

}  // namespace wire
