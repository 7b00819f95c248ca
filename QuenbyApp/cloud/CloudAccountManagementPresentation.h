#pragma once

// The account management pane as data: one row per device with its status and
// revocation button, the two verification steps (the bound number, then the
// new one) with their countdown buttons, the revocation confirmation and the
// deletion sheet.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/cloud/CloudCommerceAction.h"
#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"

namespace quenby::app {

namespace CloudAccountManagementText {
inline constexpr const char* kTitle = "账号与设备管理";
inline constexpr const char* kSubtitle = "撤销设备访问、换绑和注销";
inline constexpr const char* kSymbol = "lock.shield";
inline constexpr const char* kCurrentDevice = "当前电脑";
inline constexpr const char* kRevokedDevice = "已撤销";
inline constexpr const char* kActiveDevice = "可访问";
inline constexpr const char* kRevoke = "撤销访问";
inline constexpr const char* kSecurityGroup = "安全验证与更换手机号";
inline constexpr const char* kSecurityNote = "先验证当前绑定号码，再验证新号码。换绑成功会让其他设备重新登录。";
inline constexpr const char* kCurrentPhoneHeadline = "当前绑定手机号";
inline constexpr const char* kNewPhoneHeadline = "新手机号";
inline constexpr const char* kPhonePlaceholder = "中国大陆手机号";
inline constexpr const char* kCodePlaceholder = "验证码";
inline constexpr const char* kVerifyCurrent = "验证当前号码";
inline constexpr const char* kConfirmChange = "确认换绑";
inline constexpr const char* kDeleteAccount = "注销云账号…";
inline constexpr const char* kDeleteAccountID = "cloud-delete-account";
inline constexpr const char* kDeletionNote = "注销云账号不会删除本机历史。退款需按购买说明处理，不会因注销自动退款。";
inline constexpr const char* kRevokeTitle = "撤销该设备的云端访问？";
inline constexpr const char* kRevokeMessage = "该设备需重新登录并授权，已有本地记录保留。";
inline constexpr const char* kDeletionTitle = "注销云账号";
inline constexpr const char* kDeletionBody =
    "注销后撤销全部设备会话和云端内容授权，并清理临时正文。本机历史、记忆和 Agent "
    "配置保留。交易记录按购买说明处理，未用权益不会自动退款。";
inline constexpr const char* kDeletionRequirement = "操作需要先完成当前绑定号码的安全验证。";
inline constexpr const char* kConfirmationPlaceholder = "输入“注销”确认";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kConfirmDeletion = "确认注销云账号";
// The word the deletion needs, exactly.
inline constexpr const char* kConfirmationWord = "注销";
}  // namespace CloudAccountManagementText

struct CloudDeviceRow {
    CloudDevice device;
    std::string status;  // "当前电脑", "已撤销" or "可访问"
    bool showsRevoke = false;
    bool revokeEnabled = false;

    friend bool operator==(const CloudDeviceRow&, const CloudDeviceRow&) = default;
};

std::vector<CloudDeviceRow> cloudDeviceRows(const CloudCommerceOverview& overview, bool isBusy);

// One verification step: the code button by its countdown, and the verify button.
struct CloudVerificationStep {
    CloudSecurityPurpose purpose = CloudSecurityPurpose::reauthenticate;
    std::string headline;
    std::string codeButtonTitle;
    bool codeButtonEnabled = false;
    std::string verifyTitle;
    bool verifyEnabled = false;

    friend bool operator==(const CloudVerificationStep&, const CloudVerificationStep&) = default;
};

// `resendSeconds` is the controller's for the step's phone as typed, now.
CloudVerificationStep cloudVerificationStep(CloudSecurityPurpose purpose, const std::string& phone,
                                            const std::string& code, int resendSeconds, bool isBusy);

// "确认注销云账号" is enabled only for exactly "注销" (no trimming) while idle.
bool cloudDeletionConfirmEnabled(const std::string& confirmation, bool isBusy);

// The pane's own fields.
struct CloudAccountManagementFields {
    std::string currentPhone;
    std::string currentCode;
    std::string newPhone;
    std::string newCode;
    std::optional<CloudDevice> revokingDevice;  // the confirmation is open
    bool deleting = false;                      // the deletion sheet is open
    std::string confirmation;

    friend bool operator==(const CloudAccountManagementFields&, const CloudAccountManagementFields&) = default;
};

struct CloudAccountManagementPresentation {
    std::vector<CloudDeviceRow> devices;
    CloudVerificationStep current;
    CloudVerificationStep change;
    bool deleteEnabled = false;  // "注销云账号…"
    bool showsRevokeConfirmation = false;
    bool showsDeletionSheet = false;
    bool confirmDeletionEnabled = false;
    // "安全验证已完成，十分钟内有效。" under the bound number's step while the
    // re-authentication holds, whatever the later answers say.
    std::optional<std::string> securityNote;
    // Only the answers to this pane's actions (devices, the two verification
    // steps, the deletion), shown beside the action's buttons.
    std::optional<CloudCommerceMessage> message;

    friend bool operator==(const CloudAccountManagementPresentation&,
                           const CloudAccountManagementPresentation&) = default;
};

}  // namespace quenby::app
