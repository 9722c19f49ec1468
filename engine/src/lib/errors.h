#pragma once

// The fixed reply texts of the engine. Nothing else ever reaches a caller.

namespace engine::text {

inline constexpr const char* kInvalidRequest = "Invalid request";
inline constexpr const char* kMissingOp = "Missing op";
inline constexpr const char* kInvalidDeviceIdentity = "Invalid device identity";
inline constexpr const char* kMissingPrivateState = "Missing private state";
inline constexpr const char* kUnsupportedPrivateState = "Unsupported private state";
inline constexpr const char* kUnknownOperation = "Unknown crypto operation";
inline constexpr const char* kGroupNotAvailable = "Group not available on this device";
inline constexpr const char* kGroupExists = "Group already exists";
inline constexpr const char* kInvalidDeviceCount = "Invalid device count";
inline constexpr const char* kMissingDevices = "Missing devices";
inline constexpr const char* kUnapprovedDevice = "Unapproved device";
inline constexpr const char* kUnknownMember = "Unknown member";
inline constexpr const char* kExpectedWelcome = "Expected MLS Welcome";
inline constexpr const char* kUnexpectedGroup = "Unexpected group";
inline constexpr const char* kApprovedRosterRequired = "Approved roster required";
inline constexpr const char* kMembershipDiffers = "Membership differs from locally approved devices";
inline constexpr const char* kMessageTooLarge = "Message too large";
inline constexpr const char* kContextMismatch = "Message routing context mismatch";
inline constexpr const char* kExpectedCommit = "Expected group commit";
inline constexpr const char* kCommitNeedsApproval = "Membership changes require explicit approval";
inline constexpr const char* kUnsupportedMessage = "Unsupported MLS message";
inline constexpr const char* kRejected = "MLS operation rejected";

}  // namespace engine::text
