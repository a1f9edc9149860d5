#include "sender/service/sender_presence_advertiser.h"

#include <string_view>

#include "platform/dnssd/log_text.h"
#include "platform/log/log.h"
#include "sender/texts/plain_text.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "connection");
  return instance;
}

std::string message(const qv::dnssd::Error& error) {
  return error.message + (error.code != 0 ? " (" + std::to_string(error.code) + ")" : "");
}

}  // namespace

KXSenderPresenceAdvertiser::KXSenderPresenceAdvertiser(qv::dnssd::Registry* registry) : registry_(registry) {}

KXSenderPresenceAdvertiser::~KXSenderPresenceAdvertiser() { stop(); }

qv::dnssd::TxtData KXSenderPresenceAdvertiser::makeTXTRecordData(const std::string& senderID,
                                                                 const std::string& displayName,
                                                                 const std::string& preferredIP, bool isBusy) {
  qv::dnssd::TxtEntries entries{
      {"senderID", senderID}, {"name", displayName}, {"busy", isBusy ? "1" : "0"}, {"allowTrigger", "1"}};
  if (!preferredIP.empty()) entries.emplace_back("ip", preferredIP);
  auto encoded = qv::dnssd::encodeTxt(entries);
  if (auto* data = std::get_if<qv::dnssd::TxtData>(&encoded)) return std::move(*data);
  // A name too long for one entry: the record goes out without it rather than not at all.
  entries.erase(entries.begin() + 1);
  encoded = qv::dnssd::encodeTxt(entries);
  if (auto* data = std::get_if<qv::dnssd::TxtData>(&encoded)) return std::move(*data);
  return {};
}

void KXSenderPresenceAdvertiser::update(bool enabled, const std::string& senderID, const std::string& displayName,
                                        const std::string& preferredIP, bool isBusy) {
  if (!enabled || senderID.empty()) {
    stop();
    return;
  }
  std::string name(kxTrimmedText(displayName));
  if (name.empty()) name = "Mac";
  const std::string instance = kNamePrefix + name;
  const qv::dnssd::TxtData txt = makeTXTRecordData(senderID, name, preferredIP, isBusy);
  if (publishedServiceName_ == instance) {
    if (lastTXTData_ == txt) return;
    if (registration_) {
      const auto result = registration_->updateTxt(txt);
      if (const auto* error = std::get_if<qv::dnssd::Error>(&result)) {
        logger().error("presence: TXT update failed name=" + qv::dnssd::logText(instance) + " err=" + message(*error));
        return;
      }
    }
    lastTXTData_ = txt;
    return;
  }
  stop();
  publish(instance, txt);
}

void KXSenderPresenceAdvertiser::publish(const std::string& name, const qv::dnssd::TxtData& txt) {
  if (!registry_) return;
  qv::dnssd::RegistrationHandlers handlers;
  handlers.established = [](const std::string& actual) {
    logger().info("presence: published _quorvastine-sender._tcp name=" + qv::dnssd::logText(actual));
  };
  handlers.failed = [name](const qv::dnssd::Error& error) {
    logger().error("presence: failed to publish _quorvastine-sender._tcp name=" + qv::dnssd::logText(name) +
                   " err=" + message(error));
  };
  auto created = registry_->registerService({name, kServiceType, kPort, txt}, std::move(handlers));
  if (auto* error = std::get_if<qv::dnssd::Error>(&created)) {
    logger().error("presence: failed to publish _quorvastine-sender._tcp name=" + qv::dnssd::logText(name) +
                   " err=" + message(*error));
  } else {
    registration_ = std::move(std::get<std::unique_ptr<qv::dnssd::Registration>>(created));
  }
  // Kept also after a failure: the same name and record are not published again until they change.
  publishedServiceName_ = name;
  lastTXTData_ = txt;
}

void KXSenderPresenceAdvertiser::stop() {
  registration_.reset();
  publishedServiceName_.reset();
  lastTXTData_.reset();
}
