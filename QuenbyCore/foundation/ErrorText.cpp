#include "QuenbyCore/foundation/ErrorText.h"

#include <cerrno>
#include <system_error>

namespace quenby {

std::string describeException(const std::exception_ptr& error, const std::string& fallback) {
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return fallback;
    }
}

bool isStorageFull(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        const std::error_condition condition = e.code().default_error_condition();
        return condition == std::errc::no_space_on_device ||
               condition == std::error_condition(EDQUOT, std::generic_category());
    } catch (...) {
        return false;
    }
}

}  // namespace quenby
