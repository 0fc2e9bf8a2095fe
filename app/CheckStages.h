#pragma once

#include <string>

class CheckerBase;

// The four stages as the window drives them: 1 network, 2 DNS, 3 mail servers, 4 mail.
class ICheckStages {
public:
    virtual ~ICheckStages() = default;
    // The checker of `stage`, or null outside 1 to 4.
    virtual CheckerBase* checker(int stage) = 0;
    // Gives the DNS stage the address whose domain it checks.
    virtual void setDnsAddress(const std::string& mailAddress) = 0;
    // Gives the mail stage the mailbox it logs in to.
    virtual void setMailCredentials(const std::string& mailAddress, const std::string& password) = 0;
};

// The stages over the process-wide checkers.
class CheckStages : public ICheckStages {
public:
    CheckerBase* checker(int stage) override;
    void setDnsAddress(const std::string& mailAddress) override;
    void setMailCredentials(const std::string& mailAddress, const std::string& password) override;
};
