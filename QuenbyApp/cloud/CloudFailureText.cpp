#include "QuenbyApp/cloud/CloudFailureText.h"

#include "QuenbyCore/agents/CloudServiceError.h"

namespace quenby::app {

std::string cloudFailureText(const std::exception_ptr& error, const char* otherwise) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudServiceError& e) {
        return e.description();
    } catch (...) {
        return otherwise;
    }
}

}  // namespace quenby::app
