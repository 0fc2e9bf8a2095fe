/*
 * Judges a DKIM key record that TagList has already split into tags. checkKey goes step by step
 * through tag syntax, the place and value of "v=", the testing flag, revocation, base64 decoding,
 * and finally loading the key through OpenSSL, stopping at the first fault. effectiveValue and
 * sameValue let a caller compare a written record with an expected one, both ignoring blanks
 * folded into "p=". OpenSSL objects are held in unique_ptr with their free functions, so every
 * return path releases them.
 */
#include "checks/dns/DkimRecord.h"

#include "platform/util/AsciiCase.h"
#include "platform/util/StringParser.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace dkim {

namespace {

// A raw Ed25519 public key is exactly 32 bytes.
constexpr size_t kEd25519KeySize = 32;

std::string withoutBlanks(std::string text)
{
    // Removes every blank anywhere in the text, including the ones a DNS record may fold into the
    // middle of a key.
    text.erase(std::remove_if(text.begin(), text.end(), StringParser::isBlank), text.end());
    return text;
}

// Strict base64 (padding as written, no stray characters); false when it does not decode.
bool decodeBase64(const std::string& text, std::vector<unsigned char>& bytes)
{
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
    // An empty text and anything over 64 KiB are refused before the buffer is allocated.
    if (!context || text.empty() || text.size() > 64 * 1024)
        return false;
    // Decoded base64 is never longer than its text, so text.size() bytes are always enough for the
    // output.
    bytes.assign(text.size(), 0);
    int written = 0;
    int last = 0;
    EVP_DecodeInit(context.get());
    // EVP_DecodeUpdate returns -1 on a character outside base64, and EVP_DecodeFinal returns 1
    // only when the input ends cleanly.
    if (EVP_DecodeUpdate(context.get(), bytes.data(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(context.get(), bytes.data() + written, &last) != 1)
        return false;
    // Shrinks the buffer to the bytes actually produced; input that decodes to nothing counts as a
    // failure.
    bytes.resize(static_cast<size_t>(written + last));
    return !bytes.empty();
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// An RSA key as SubjectPublicKeyInfo (what key generators write) or as a bare RSAPublicKey.
Key rsaKey(const std::vector<unsigned char>& der)
{
    const unsigned char* data = der.data();
    // d2i_PUBKEY moves data forward, so the pointer is reset before the second parse. A
    // SubjectPublicKeyInfo holding a key of another type is not accepted here and is tried again
    // as a bare RSAPublicKey.
    Key key(d2i_PUBKEY(nullptr, &data, static_cast<long>(der.size())), &EVP_PKEY_free);
    if (key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA)
        return key;
    data = der.data();
    return Key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &data, static_cast<long>(der.size())), &EVP_PKEY_free);
}

}  // namespace

KeyVerdict checkKey(const TagList& record)
{
    KeyVerdict verdict;
    const Tag* version = record.find("v");
    const Tag* key = record.find("p");
    // UNREADABLE when any tag is malformed, when "v=" is present but not the first tag or not
    // exactly "DKIM1", or when there is no "p=".
    if (record.firstMalformed() != nullptr || (version != nullptr && (version != &record.tags.front() ||
                                                                       version->value != "DKIM1")) ||
        key == nullptr) {
        verdict.fault = KeyVerdict::UNREADABLE;
        return verdict;
    }
    if (const Tag* flags = record.find("t")) {
        std::vector<std::string> pieces;
        // Flags are split by ":" and trimmed, so "t=s : y" sets testing; the "y" comparison is
        // case-sensitive.
        StringParser::tokenize(flags->value, ":", pieces);
        verdict.testing = std::any_of(pieces.begin(), pieces.end(),
                                      [](const std::string& flag) { return StringParser::trim(flag) == "y"; });
    }
    const std::string data = withoutBlanks(key->value);
    // A "p=" holding only blanks counts as revoked. This is checked before the key type, so a
    // revoked key is reported even when "k=" is unknown.
    if (data.empty()) {
        verdict.fault = KeyVerdict::REVOKED;
        return verdict;
    }
    std::vector<unsigned char> der;
    // "k=" defaults to rsa and is lowercased, so "RSA" and "Ed25519" are both recognized.
    const std::string type = asciiLower(effectiveValue(record, "k"));
    if (!decodeBase64(data, der)) {
        verdict.fault = KeyVerdict::UNREADABLE;
    } else if (type == "rsa") {
        const Key rsa = rsaKey(der);
        if (!rsa)
            verdict.fault = KeyVerdict::UNREADABLE;
        else if ((verdict.bits = EVP_PKEY_get_bits(rsa.get())) < MIN_RSA_BITS)
            verdict.fault = KeyVerdict::SHORT;
    } else if (type == "ed25519") {
        // Only a 32-byte decoded key is offered to OpenSSL as Ed25519; any other length is
        // unreadable without trying.
        const Key ed25519(der.size() == kEd25519KeySize
                              ? EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, der.data(), der.size())
                              : nullptr,
                          &EVP_PKEY_free);
        if (!ed25519)
            verdict.fault = KeyVerdict::UNREADABLE;
    } else {
        verdict.fault = KeyVerdict::UNREADABLE;  // a key type verifiers do not know
    }
    return verdict;
}

std::string effectiveValue(const TagList& record, const std::string& name)
{
    if (const Tag* tag = record.find(name))
        return name == "p" ? withoutBlanks(tag->value) : tag->value;
    if (name == "v")
        return "DKIM1";
    if (name == "k")
        return "rsa";
    return std::string();
}

bool sameValue(const std::string& name, const std::string& actual, const std::string& expected)
{
    // The key is compared case-sensitively because base64 letters differ by case; blanks are
    // ignored on both sides.
    if (name == "p")
        return withoutBlanks(actual) == withoutBlanks(expected);
    return asciiEqualsIgnoringCase(actual, expected);
}

}  // namespace dkim
