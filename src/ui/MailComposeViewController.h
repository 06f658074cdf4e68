#pragma once
// The mail sheet. Nothing is sent from here: the sheet holds what the user would send
// (recipients, subject, body, attachments) and reports the result the user chooses. Whether
// the device "can send mail" is a switch the program (or a test) sets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/NavigationController.h"

namespace ui {

class MailComposeViewController;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    // The delegate dismisses the sheet.
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& mc, MailComposeResult result,
                                                          const std::string& error) {
        (void)mc, (void)result, (void)error;
    }
};

struct MailAttachmentData {
    std::vector<std::uint8_t> data;
    std::string mimeType, fileName;
};

class MailComposeViewController : public NavigationController {
public:
    MailComposeViewController();
    std::string className() const override { return "MailComposeViewController"; }

    static bool canSendMail();
    static void setCanSendMail(bool on);

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<MailComposeDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setToRecipients(std::vector<std::string> r) { to_ = std::move(r); }
    const std::vector<std::string>& toRecipients() const { return to_; }
    void setCcRecipients(std::vector<std::string> r) { cc_ = std::move(r); }
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    void setSubject(const std::string& s) { subject_ = s; }
    const std::string& subject() const { return subject_; }
    void setMessageBody(const std::string& body, bool isHTML) { body_ = body, html_ = isHTML; }
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return html_; }
    void addAttachmentData(std::vector<std::uint8_t> data, const std::string& mimeType, const std::string& fileName);
    const std::vector<MailAttachmentData>& attachments() const { return attachments_; }

    // What the user's choice does: the delegate hears the result (tests press these).
    void finish(MailComposeResult result, const std::string& error = {});

    void viewDidLoad() override;

private:
    std::weak_ptr<MailComposeDelegate> delegate_;
    std::vector<std::string> to_, cc_;
    std::string subject_, body_;
    bool html_ = false;
    std::vector<MailAttachmentData> attachments_;
};

}  // namespace ui
