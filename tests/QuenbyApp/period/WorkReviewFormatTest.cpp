#include <gtest/gtest.h>

#include "QuenbyApp/period/WorkReviewFormat.h"

namespace quenby::app {
namespace {

TEST(WorkReviewFormatTest, StatusTexts) {
    const std::pair<const char*, const char*> table[] = {
        {"completed", "已完成"},  {"progressing", "推进中"}, {"to_resume", "推进中"}, {"paused", "推进中"},
        {"waiting", "等待外部"},  {"at_risk", "有风险"},     {"shelved", "已搁置"},   {"removed", "已记录"},
        {"Completed", "已记录"}, {"", "已记录"},             {"atRisk", "已记录"},
    };
    for (const auto& [status, text] : table) {
        ActiveWorkHistory::Item item;
        item.status = status;
        EXPECT_EQ(WorkReviewFormat::status(item), text) << status;
    }
}

}  // namespace
}  // namespace quenby::app
