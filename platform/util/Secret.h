#pragma once

#include <string>

// Overwrites every byte of `secret` (OPENSSL_cleanse, which the compiler may not drop as a
// dead store) and empties it: for passwords and the command lines that carried one.
void wipeSecret(std::string& secret);

// Wipes the string it watches when it goes out of scope.
class SecretWipe {
public:
    explicit SecretWipe(std::string& secret) : secret_(secret) {}
    ~SecretWipe() { wipeSecret(secret_); }
    SecretWipe(const SecretWipe&) = delete;
    SecretWipe& operator=(const SecretWipe&) = delete;

private:
    std::string& secret_;
};
