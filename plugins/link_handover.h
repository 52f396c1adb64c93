#pragma once
// Hands a "vantrel:" link from a new launch to an instance that is already running.
//
// Every launch is an independent instance. A running instance queues for one well-known name on
// the session bus and answers Open(s link) on it; the name passes to the next queued instance when
// its owner exits. A launch whose command line holds a "vantrel:" link (the browser's OAuth
// redirect) first offers it to whoever owns the name; when that instance accepts it, the launch
// ends at once without a window, and the running instance finishes the sign-in it started.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plugins {

inline constexpr const char* kLinkHandoverBusName = "com.vantrelhq.vantrel.LinkHandover";
inline constexpr const char* kLinkHandoverObjectPath = "/com/vantrelhq/vantrel/LinkHandover";
inline constexpr const char* kLinkHandoverInterface = "com.vantrelhq.vantrel.LinkHandover";

// Whether the text is a link of the program's own URL scheme ("vantrel:…", any letter case).
bool isAppSchemeLink(std::string_view text);
// The first argument that is a "vantrel:" link.
std::optional<std::string> findAppSchemeLink(const std::vector<std::string>& args);

// Offers the link to the running instance; true once it has accepted it. False at once when no
// instance owns the name (or there is no session bus), and after timeoutMs when it does not answer.
bool handOverLink(const std::string& link, int timeoutMs = 800);

// The running instance's side: queues for the name and passes each accepted link to onLink on the
// thread that made the service (its main context).
class LinkHandoverService {
 public:
  explicit LinkHandoverService(std::function<void(const std::string&)> onLink);
  ~LinkHandoverService();
  LinkHandoverService(const LinkHandoverService&) = delete;
  LinkHandoverService& operator=(const LinkHandoverService&) = delete;

  // True while this instance owns the name.
  bool ownsName() const { return owns_; }

 private:
  static void onBusAcquired(GDBusConnection* connection, const char* name, gpointer self);
  static void onNameAcquired(GDBusConnection* connection, const char* name, gpointer self);
  static void onNameLost(GDBusConnection* connection, const char* name, gpointer self);
  static void onMethodCall(GDBusConnection* connection, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);

  std::function<void(const std::string&)> onLink_;
  guint ownerId_ = 0;
  guint registrationId_ = 0;
  GDBusConnection* connection_ = nullptr;  // owned reference while the object is exported
  bool owns_ = false;
};

}  // namespace plugins
