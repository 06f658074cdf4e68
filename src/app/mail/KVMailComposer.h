#pragma once
// Fills and presents the mail sheet: one recipient, a subject, an HTML body and attachments.
// Nothing is shown when the device cannot send mail.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mail/MailAttachment.h"
#include "ui/MailComposeViewController.h"

class KVMailComposer {
public:
    // Absent values are left unset. Answers the sheet shown, or null when nothing was shown.
    static std::shared_ptr<ui::MailComposeViewController> showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
        const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
        const std::optional<std::string>& body, ui::ViewController* viewController,
        std::weak_ptr<ui::MailComposeDelegate> delegate,
        const std::optional<std::vector<std::shared_ptr<MailAttachment>>>& attachments);

    static std::shared_ptr<ui::MailComposeViewController> showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
        const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
        const std::optional<std::string>& body, ui::ViewController* viewController,
        std::weak_ptr<ui::MailComposeDelegate> delegate) {
        return showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
            recipient, subject, body, viewController, std::move(delegate), std::nullopt);
    }
};
