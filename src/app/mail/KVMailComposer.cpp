/*
 * Creates a mail sheet, fills in the values that are present and presents it on the given
 * controller. The caller gets the sheet back, or null when the device cannot send mail or there is
 * no controller to present on.
 */
#include "app/mail/KVMailComposer.h"

#include "ui/NavigationItem.h"

std::shared_ptr<ui::MailComposeViewController>
KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
    const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
    const std::optional<std::string>& body, ui::ViewController* viewController,
    std::weak_ptr<ui::MailComposeDelegate> delegate,
    const std::optional<std::vector<std::shared_ptr<MailAttachment>>>& attachments) {
    auto composer = std::make_shared<ui::MailComposeViewController>();
    composer->setMailComposeDelegate(std::move(delegate));
    // The new sheet is simply released here, before any field is filled.
    if (!ui::MailComposeViewController::canSendMail()) return nullptr;
    if (recipient) composer->setToRecipients({*recipient});
    if (subject) composer->setSubject(*subject);
    // The true marks the body as HTML, so plain text passed in is read as markup.
    if (body) composer->setMessageBody(*body, true);
    // Null entries in the list are skipped.
    if (attachments)
        for (const auto& a : *attachments)
            if (a) composer->addAttachmentData(a->data(), a->mimeType(), a->fileName());
    if (!viewController) return nullptr;
    viewController->presentViewController(composer, true);
    composer->navigationBar().setBarStyle(ui::NavigationBar::Style::Black);
    if (auto* top = composer->topViewController()) top->navigationItem().setTitle("");
    return composer;
}
