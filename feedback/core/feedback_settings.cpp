/*
 * Reads the suite's values from the registry through two helpers that open the key afresh on every
 * read and return nullopt when either the key or the value is missing. Each public function then
 * turns nullopt into its fallback.
 */
#include "feedback/core/feedback_settings.h"

#include <optional>

#include "platform/win/registry.h"

namespace murmur {
namespace {

using platform::Hive;
using platform::RegistryKey;

constexpr const char* kSuiteKey = "Software\\Orvane\\Zelwork";
constexpr const char* kSettingKey = "Software\\Orvane\\Zelwork\\Setting";

std::optional<std::string> text(Hive hive, const char* key, const char* name) {
    const std::optional<RegistryKey> k = RegistryKey::Open(hive, key);
    return k ? k->readString(name) : std::nullopt;
}

std::optional<uint32_t> number(Hive hive, const char* key, const char* name) {
    const std::optional<RegistryKey> k = RegistryKey::Open(hive, key);
    return k ? k->readDword(name) : std::nullopt;
}

}  // namespace

SuiteFacts ReadSuiteFacts() {
    SuiteFacts facts;
    facts.packageVersion = text(Hive::kLocalMachine, kSuiteKey, "PackageVersion").value_or("");
    facts.installFolder = text(Hive::kLocalMachine, kSuiteKey, "install").value_or("");
    // The machine's Locale is read every time, because value_or's argument is evaluated first, but
    // it counts only when the user's is missing; with neither, the result is 0.
    facts.locale = number(Hive::kCurrentUser, kSettingKey, "Locale")
                       .value_or(number(Hive::kLocalMachine, kSettingKey, "Locale").value_or(0));
    return facts;
}

uint32_t ReadCountry() {
    return number(Hive::kCurrentUser, kSettingKey, "Country").value_or(0);
}

std::string ReadFormAddress(const FeedbackForm& form) {
    const std::string address = text(Hive::kLocalMachine, kSuiteKey, form.setting).value_or("");
    return address.empty() ? form.defaultAddress : address;
}

}  // namespace murmur
