#include "QuenbyApp/cloud/CloudAccountPanePresentation.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "QuenbyApp/cloud/CloudCountdown.h"
#include "QuenbyApp/window/LocalTimeText.h"

namespace quenby::app {

namespace {

namespace T = CloudAccountPaneText;

}  // namespace

std::string cloudRecipientText(const std::string& destination) {
    if (destination == "local-stub") return "本地模拟服务";
    if (destination == "bailian-beijing") return "Ambrel服务 → 阿里云百炼（北京）";
    return "尚不支持的接收方";
}

bool cloudConsentScopeIsKnown(const std::string& scope) {
    return scope == "cn-mainland" || scope == "china-elastic" || scope == "local-stub";
}

bool cloudConsentRecipientIsKnown(const std::string& destination) {
    return destination == "bailian-beijing" || destination == "local-stub";
}

std::string cloudGroupedInteger(int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(LocalTimeText::kInterfaceLocale), status));
    if (U_FAILURE(status) || !format) return std::to_string(value);
    format->setGroupingUsed(true);
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(value), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::string cloudDateAndShortTime(Timestamp t, const std::string& timeZoneID) {
    const LocalTimeText text(timeZoneID, std::string());
    return text.dateAndShortTime(t);
}

CloudAccountPanePresentation cloudAccountPanePresentation(const CloudAccountPaneInput& in) {
    const CloudAccountSnapshot& s = in.snapshot;
    const bool idle = !in.isBusy;
    CloudAccountPanePresentation p;
    p.mode = s.mode;
    p.showsCloudUnconfigured = s.mode == ModelExecutionMode::cloud && !s.endpoint;

    CloudAccountSectionPresentation& account = p.account;
    if (s.isSignedIn) {
        account.state = CloudAccountSectionState::signedIn;
        account.accountLabel = s.accountLabel ? *s.accountLabel : T::kSignedInFallbackLabel;
        account.availableUnits = cloudGroupedInteger(s.availableUnits) + T::kUnitsSuffix;
        account.refreshEnabled = idle;
    } else if (s.endpoint) {
        account.state = CloudAccountSectionState::signedOut;
        const int seconds = cloudSecondsUntil(in.resendAvailableAt, in.now);
        account.codeButton.title = cloudCodeButtonTitle(seconds);
        account.codeButton.enabled = seconds < 1 && idle && !in.fields.phone.empty();
        account.loginEnabled = idle && !in.fields.code.empty();
    } else {
        account.state = CloudAccountSectionState::notConfigured;
        account.reloadEnabled = idle;
    }

    if (s.isSignedIn) {
        CloudConsentSectionPresentation consent;
        const bool cloudMode = s.mode == ModelExecutionMode::cloud;
        if (!s.capabilities) {
            consent.state = CloudConsentState::noCapabilities;
            consent.refreshServiceEnabled = idle;
        } else {
            const CloudCapabilities& c = *s.capabilities;
            consent.recipient = cloudRecipientText(c.destination);
            consent.scope = c.scopeDescription();
            consent.privacyVersion = std::string(T::kPrivacyVersionPrefix) + c.privacyVersion;
            consent.showsDevelopmentNote = c.developmentOnly;
            if (s.isAuthorized) {
                consent.state = CloudConsentState::granted;
                consent.verifyCallsRefresh = s.verifiedAt.has_value();
                consent.verifyTitle = s.verifiedAt ? T::kRefreshConnection : T::kVerifyConnection;
                consent.verifyEnabled = idle && cloudMode;
                if (s.verifiedAt)
                    consent.verifiedLine =
                        std::string(T::kVerifiedPrefix) + cloudDateAndShortTime(*s.verifiedAt, in.timeZoneID);
            } else {
                consent.state = CloudConsentState::awaitingConsent;
                consent.grantEnabled = in.fields.reviewed && idle && cloudMode &&
                                       cloudConsentScopeIsKnown(c.inferenceScope) &&
                                       cloudConsentRecipientIsKnown(c.destination);
            }
            consent.showsPausedNotice = !(c.dispatchEnabled && c.workerAvailable);
            if (s.pendingRequestCount && *s.pendingRequestCount > 0)
                consent.pendingLine =
                    std::string(T::kPendingPrefix) + cloudGroupedInteger(*s.pendingRequestCount) + T::kPendingSuffix;
        }
        consent.showsJournalReset = s.journalNeedsReset;
        consent.journalResetEnabled = s.journalNeedsReset && idle;
        p.consent = consent;
        p.showsCommercePanes = true;
    }

    p.message = in.message;
    p.showsProgress = in.isBusy;
    if (in.allowsDevelopment)
        p.development = CloudDevelopmentSectionPresentation{.connectEnabled = idle && !in.fields.endpoint.empty()};
    const bool areaShown = (in.actionArea != CloudAccountPaneArea::consent || p.consent) &&
                           (in.actionArea != CloudAccountPaneArea::development || p.development);
    p.feedbackArea = areaShown ? in.actionArea : CloudAccountPaneArea::account;
    return p;
}

}  // namespace quenby::app
