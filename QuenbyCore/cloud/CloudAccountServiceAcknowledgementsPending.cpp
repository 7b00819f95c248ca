// Resending pending apply statuses belongs with the acknowledgements; until
// they are built there is nothing pending to resend.

#include "QuenbyCore/cloud/CloudAccountService.h"

namespace quenby {

void CloudAccountService::flushAcknowledgements(Hold&, std::stop_token) {}

}  // namespace quenby
