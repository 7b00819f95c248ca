#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

TEST(ErrorText, AFullFileSystemIsToldFromOtherFailures) {
    const auto systemError = [](int code, const std::error_category& category) {
        return std::make_exception_ptr(std::system_error(code, category, "write /home/me/events.jsonl"));
    };
    const struct {
        const char* name;
        std::exception_ptr error;
        bool full;
    } cases[] = {
        {"no space left", systemError(ENOSPC, std::generic_category()), true},
        {"no space, system category", systemError(ENOSPC, std::system_category()), true},
        {"quota exceeded", systemError(EDQUOT, std::generic_category()), true},
        {"a folder that cannot be made on a full disk",
         std::make_exception_ptr(
             std::filesystem::filesystem_error("create_directories", std::error_code(ENOSPC, std::generic_category()))),
         true},
        {"permission denied", systemError(EACCES, std::generic_category()), false},
        {"an input/output error", systemError(EIO, std::generic_category()), false},
        {"a message that only says so", std::make_exception_ptr(std::runtime_error("No space left on device")), false},
        {"something not an exception", std::make_exception_ptr(ENOSPC), false},
        {"no exception at all", nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isStorageFull(c.error), c.full) << c.name;
}

}  // namespace
}  // namespace quenby
