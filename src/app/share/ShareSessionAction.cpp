/*
 * Every change of a share row's look goes through setState(), which resets the cell, lets one
 * virtual hook add what the new state needs and then stores the state. A run enters kStateWorking
 * in runAction() and leaves it through done() or endUnposted(). Both post a notification from
 * which the owner learns what comes next, and isManual_ decides whether an automatic run goes on.
 * Both also call shared_from_this(), so the action must be held by a shared_ptr.
 */
#include "app/share/ShareSessionAction.h"

#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ActivityOverlayView.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"

namespace {

constexpr float kTextWhite = 0.25f;

}  // namespace

// While this constructor runs, virtual calls stay in this class, so a subclass's own idle hook has
// no part in the first drawing. The title is still empty here too.
ShareSessionAction::ShareSessionAction() { setState(kStateIdle); }

ShareSessionAction::ShareSessionAction(std::shared_ptr<KVSession> session) : ShareSessionAction() {
    session_ = std::move(session);
}

ShareSessionAction::~ShareSessionAction() = default;

void ShareSessionAction::setIconNamed(const std::string& name) {
    iconImage_ = name.empty() ? ui::Image() : ui::ImageLibrary::shared().image(name);
}

void ShareSessionAction::updateTitleAndImage() {
    if (!cell_) return;
    cell_->imageView().setImage(iconImage_);
    cell_->textLabel().setText(title_);
}

// The cell is made once and then reused, also when a subclass has put in its own. Accessory,
// selection and colours are reset first, so a hook only adds to a plain row and a spinner does not
// outlive kStateWorking. Idle's gray must come after the default text colour to win. During a hook
// state() still gives the previous state.
void ShareSessionAction::setState(int state) {
    if (!cell_) cell_ = ui::TableViewCell::make(ui::TableViewCellStyle::Default, title_);
    updateTitleAndImage();
    cell_->setAccessoryType(ui::TableViewCellAccessory::None);
    cell_->setAccessoryView(nullptr);
    cell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell_->setBackgroundColor(ui::Color::white());
    cell_->textLabel().setTextColor(ui::Color::white(kTextWhite, 1));
    switch (state) {
    case kStateIdle: customizeTableViewCellForStateIdle(); break;
    case kStateWorking: customizeTableViewCellForStateWorking(); break;
    case kStateDone: customizeTableViewCellForStateDone(); break;
    case kStateManual: customizeTableViewCellForStateManual(); break;
    default: break;
    }
    state_ = state;
}

void ShareSessionAction::customizeTableViewCellForStateIdle() { cell_->textLabel().setTextColor(ui::Color::gray()); }

void ShareSessionAction::customizeTableViewCellForStateWorking() {
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner->startAnimating();
    cell_->setAccessoryView(spinner);
}

void ShareSessionAction::customizeTableViewCellForStateDone() {
    cell_->setAccessoryType(ui::TableViewCellAccessory::Checkmark);
}

void ShareSessionAction::customizeTableViewCellForStateManual() {
    cell_->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
}

void ShareSessionAction::setIsManual(bool manual) {
    setState(kStateManual);
    isManual_ = manual;
}

void ShareSessionAction::runAction() { setState(kStateWorking); }

void ShareSessionAction::requestGotNoAnswer(const std::string& reason) {
    // A failure that was broadcast already has ended the run: that row is no longer working.
    if (state_ != kStateWorking) return;
    postNotificationNameObjectUserObject(kNotifyRESTRequestFailedWithObject, this, platform::Value(reason));
}

void ShareSessionAction::done() {
    setState(kStateDone);
    // The owner may drop this action while it hears the notification.
    auto keep = shared_from_this();
    // A tapped row only asks for a redraw, so finishing it does not push an automatic run forward
    // a second time.
    postNotificationNameObjectUserObject(isManual_ ? kNotifyReloadShareSessionTable : kNotifyShareSessionActionDone, this);
}

void ShareSessionAction::endUnposted(const std::string& reason, const std::shared_ptr<ui::ViewController>& vc) {
    auto keep = shared_from_this();  // the owner may drop this action while it hears the news
    returnToManual();
    // Only a row still in an automatic run reports its end to that run. It becomes manual before
    // the post, so a later tap that succeeds takes the reload branch in done().
    if (!isManual_) {
        setIsManual(true);
        postNotificationNameObjectUserObject(kNotifyShareSessionActionDone, this);
    }
    // Said last, so that it stays over what the run's end shows.
    if (vc && !reason.empty()) {
        // The navigation controller's view is preferred as host; the screen's own view serves when
        // there is none.
        ui::View& host = vc->navigationController() ? *vc->navigationController()->view() : *vc->view();
        ui::ActivityOverlayView::showError(host, title() + ": " + reason);
    }
}

// setTitle() and setIconNamed() only store their values; they reach the cell here or at the next
// setState().
std::shared_ptr<ui::TableViewCell> ShareSessionAction::tableViewCell() {
    updateTitleAndImage();
    return cell_;
}
