/*
 * Builds the mail sheet as a navigation controller with one page, which shows the recipients,
 * subject and body in a label. Its Cancel and Send buttons call finish, which passes the result to
 * the delegate. The page copies the fields when its view loads, so they have to be set before
 * that.
 */
#include "ui/MailComposeViewController.h"

#include <atomic>

#include "ui/Label.h"
#include "ui/NavigationItem.h"

namespace ui {

namespace {
std::atomic<bool> gCanSendMail{false};

// The sheet's page: who it goes to, the subject and the body's text.
class ComposeSheet : public ViewController {
public:
    // A raw pointer back to the controller that pushes this page; a shared one would make the two
    // keep each other alive.
    explicit ComposeSheet(MailComposeViewController* owner) : owner_(owner) {}
    void viewDidLoad() override {
        auto label = std::make_shared<Label>(view()->bounds().insetBy(10, 10));
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setFont(Font::system(14));
        std::string to;
        for (auto& r : owner_->toRecipients()) to += (to.empty() ? "" : ", ") + r;
        label->setText("To: " + to + "\nSubject: " + owner_->subject() + "\n\n" + owner_->messageBody());
        label->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view()->addSubview(label);
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            BarButtonItem::SystemItem::Cancel, [this](BarButtonItem&) { owner_->finish(MailComposeResult::Cancelled); }));
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
            "Send", BarButtonItem::Style::Done, [this](BarButtonItem&) { owner_->finish(MailComposeResult::Sent); }));
    }

private:
    MailComposeViewController* owner_;
};
}  // namespace

MailComposeViewController::MailComposeViewController() {
    // No field is set yet at this point, so the page only stores the pointer here.
    pushViewController(std::make_shared<ComposeSheet>(this), false);
}

bool MailComposeViewController::canSendMail() { return gCanSendMail.load(); }
void MailComposeViewController::setCanSendMail(bool on) { gCanSendMail.store(on); }

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, const std::string& mimeType,
                                                  const std::string& fileName) {
    attachments_.push_back({std::move(data), mimeType, fileName});
}

void MailComposeViewController::viewDidLoad() {
    // The title is taken once, so a subject set after loading does not reach it.
    if (auto* top = topViewController()) top->setTitle(subject_);
}

void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
    // The delegate may let go of the last other reference while dismissing the sheet, so this one
    // holds it until the call returns. The controller must already be owned by a shared_ptr.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinishWithResult(*this, result, error);
}

}  // namespace ui
