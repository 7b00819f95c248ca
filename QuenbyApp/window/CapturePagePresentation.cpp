#include "QuenbyApp/window/CapturePagePresentation.h"

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

CapturePageContent capturePageContent(const CapturePageInput& in) {
    CapturePageContent out;
    out.showsPrivacyRulesNotice = in.privacyRulesUnreadable;
    out.runStateSymbol = in.runtimeEnabled ? "power" : "pause.circle.fill";
    // Running records nothing while the rules are unknown.
    const bool recording = in.state == CaptureState::running && !in.privacyRulesUnreadable;
    out.runStateTint = recording ? KitTint::positive : KitTint::warning;
    out.captureLabel = "Ambrel" + in.statusLabel;
    out.captureDetail = in.runtimeDetail;
    out.captureActionLabel = in.runtimeEnabled ? "暂停" : in.runtimeHasExplicitChoice ? "继续" : "开始使用";
    out.captureActionSymbol = in.runtimeEnabled ? "pause.fill" : "play.fill";
    if (!in.runtimeEnabled || in.privacyRulesUnreadable)
        out.captureTint = KitTint::warning;
    else if (recording && in.desktopAvailable)
        out.captureTint = KitTint::positive;
    else
        out.captureTint = KitTint::secondary;
    out.installationIssue = in.installationIssue;
    out.accessibilityGranted = in.accessibilityPermissionGranted;
    out.permissionNote = in.accessibilityPermissionGranted ? CapturePageText::kPermissionNote
                                                           : CapturePageText::kPermissionMissingNote;
    out.showsRestartRow = in.permissionRestartRecommended;
    out.isRelaunching = in.isRelaunching;
    out.captureTypedText = in.captureTypedText;
    for (const auto& rule : in.observationSettings.rules) {
        if (rule.behavior != ObservationBehavior::doNotObserve) continue;
        // The default rule that keeps this application out of its own history.
        if (rule.bundleIdentifier == std::string(kQuenbyApplicationIdentifier)) continue;
        out.exclusionRules.push_back(rule);
    }
    return out;
}

bool canAddWebsiteExclusion(const std::string& value) { return !text::trimmed(value).empty(); }

std::string websiteRuleText(const ObservationRule& rule) { return rule.urlDomain.value_or("未知网站"); }

}  // namespace quenby::app
