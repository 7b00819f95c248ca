#pragma once

// The fixed values of cloud model jobs: polling, wait limits, the model a
// finished job must name, and the statuses and codes the client reads.

#include <string_view>

namespace quenby::cloud_jobs {

inline constexpr double kFirstPollDelay = 2;    // seconds
inline constexpr double kPollDelayFactor = 1.5;
inline constexpr double kLongestPollDelay = 10;  // seconds
inline constexpr double kActiveWorkWaitLimit = 390;  // seconds
inline constexpr double kWaitLimit = 270;            // seconds, every other purpose

inline constexpr std::string_view kExpectedModel = "qwen-flash-2025-07-28";
inline constexpr std::string_view kOutputContractVersion = "v1";
// The provider named in cloud replies, whoever ran the model.
inline constexpr std::string_view kProviderLabel = "ambrel-cloud";

inline constexpr std::string_view kJobsPath = "v1/model-jobs";

namespace status {
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kDispatching = "dispatching";
inline constexpr std::string_view kUnknown = "unknown";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kExpired = "expired";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kSucceeded = "succeeded";
}  // namespace status

// Apply statuses sent in an acknowledgement.
inline constexpr std::string_view kApplied = "applied";
inline constexpr std::string_view kNotApplied = "not_applied";

inline constexpr std::string_view kPromptTooLarge = "PROMPT_TOO_LARGE";
inline constexpr std::string_view kModelOutputInvalid = "MODEL_OUTPUT_INVALID";
inline constexpr std::string_view kModelFailed = "MODEL_FAILED";
inline constexpr std::string_view kJobCancelled = "CANCELLED";

}  // namespace quenby::cloud_jobs
