#pragma once

// A refusal the clerk reads: the call's transaction is rolled back and nothing is answered.

#include "platform/rpcserver/errors.h"

namespace nfe::appserver {

[[noreturn]] inline void refuse(const QString& message, const QString& key = {}) {
    throw rpcserver::Refusal(message, key);
}

} // namespace nfe::appserver
