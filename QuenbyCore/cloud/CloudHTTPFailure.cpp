#include "QuenbyCore/cloud/CloudHTTPFailure.h"
