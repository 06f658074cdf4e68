#include "app/ride/SessionDataViewController.h"

#include "framework/common/KVLocalization.h"
#include "platform/analytics/Analytics.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

SessionDataViewController::SessionDataViewController() : ui::ViewController("SessionDataViewController") {}

void SessionDataViewController::viewDidLoad() {
    const ui::Rect b = view()->bounds();
    paceTableView_ = std::make_shared<ui::View>(b);
    sessionGraphView_ = std::make_shared<ui::View>(b);
    for (auto& pane : {paceTableView_, sessionGraphView_})
        pane->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    sessionGraphView_->setHidden(true);
    view()->addSubview(paceTableView_);
    view()->addSubview(sessionGraphView_);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::BarButtonItem::SystemItem::Done, [this](ui::BarButtonItem&) { dismiss(); }));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::Image::named("flip_to_graph.png"), ui::BarButtonItem::Style::Plain,
        [this](ui::BarButtonItem&) { switchViewButtonTaped(); }));
    if (auto* nav = navigationController()) nav->navigationBar().setTintColor(kBarTint);
}

void SessionDataViewController::viewDidLayoutSubviews() {
    // Layout runs again and again while the screen is shown: the child screens are made once
    // and then only follow their panes' sizes.
    if (!paceTableViewController_) {
        paceTableViewController_ = std::make_shared<PaceTableViewController>();
        paceTableView_->addSubview(paceTableViewController_->view());
        addChildViewController(paceTableViewController_);
        elevationViewController_ = std::make_shared<ElevationDetailViewController>(nullptr);
        elevationViewController_->setIsLiveSession(true);
        sessionGraphView_->addSubview(elevationViewController_->view());
        addChildViewController(elevationViewController_);
        paceTableViewController_->setSession(session_);
        elevationViewController_->setSession(session_);
    }
    paceTableViewController_->setFrame(paceTableView_->bounds());
    elevationViewController_->setFrame(sessionGraphView_->bounds());
}

void SessionDataViewController::setSession(std::shared_ptr<KVSession> session) {
    session_ = std::move(session);
    if (paceTableViewController_) paceTableViewController_->setSession(session_);
    if (elevationViewController_) elevationViewController_->setSession(session_);
}

void SessionDataViewController::dismiss() {
    if (auto d = delegate()) d->sessionDataViewControllerDidEnd(*this);
}

void SessionDataViewController::switchViewButtonTaped() {
    // The bar's button stays while the page turns: a second tap meanwhile would turn it back.
    if (flipping_) return;
    if (!switchViewTapped_) {
        platform::Analytics::shared().logEvent("Main.SessionGraph.Opened");
        switchViewTapped_ = true;
    }
    switchViewAnimated(true);
}

void SessionDataViewController::switchViewAnimated(bool animated) {
    if (animated) {
        ui::Animation::beginAnimations("switchPaceTableView");
        ui::Animation::setAnimationDuration(kFlipSeconds);
        ui::Animation::setAnimationTransition(ui::Transition::FlipFromLeft, view().get());
        flipping_ = true;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        ui::Animation::setAnimationDidStop([weak](const std::string&, bool) {
            if (auto self = std::static_pointer_cast<SessionDataViewController>(weak.lock())) self->flipping_ = false;
        });
    }
    if (sessionGraphView_->isHidden()) {
        sessionGraphView_->setHidden(false);
        paceTableView_->setHidden(true);
        setTitle(KVLocalizedStringWithComment("Session Graph", "Session Graph"));
    } else {
        paceTableView_->setHidden(false);
        sessionGraphView_->setHidden(true);
        setTitle(KVLocalizedStringWithComment("Session Table", "Session Table"));
    }
    if (animated) ui::Animation::commitAnimations();
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::Image::named(paceTableView_->isHidden() ? "flip_to_splits.png" : "flip_to_graph.png"),
        ui::BarButtonItem::Style::Plain, [this](ui::BarButtonItem&) { switchViewButtonTaped(); }));
}
