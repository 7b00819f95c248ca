#include <gtest/gtest.h>

#include <stdexcept>

#include "QuenbyCore/foundation/ErrorText.h"

namespace quenby {
namespace {

TEST(ErrorText, WhatAFailureSays) {
    const struct {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    } cases[] = {
        {"a standard exception's message", std::make_exception_ptr(std::runtime_error("磁盘已满")), "磁盘已满"},
        {"something not an exception", std::make_exception_ptr(42), "无法完成"},
        {"no exception at all", nullptr, "无法完成"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeException(c.error, "无法完成"), c.expected) << c.name;
    EXPECT_EQ(describeException(std::make_exception_ptr(7)), "unknown error");
}

}  // namespace
}  // namespace quenby
