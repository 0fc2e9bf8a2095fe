#include "platform/util/Secret.h"

#include <openssl/crypto.h>

void wipeSecret(std::string& secret)
{
    // The whole capacity: a string that once held a longer text keeps its old bytes there.
    secret.resize(secret.capacity());
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}
